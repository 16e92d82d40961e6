// Helpers for the evaluation's tests: a captured console stream and the
// 80-column lines of the sorted result files.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace app_testing {

// A FILE* whose text can be read back.
class captured_stream {
 public:
  captured_stream() : file_(::open_memstream(&data_, &size_)) {}
  ~captured_stream() {
    if (file_) std::fclose(file_);
    std::free(data_);
  }
  captured_stream(const captured_stream&) = delete;
  captured_stream& operator=(const captured_stream&) = delete;

  std::FILE* get() const { return file_; }
  std::string text() {
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
};

// One line of a sorted file as the first sort run builds it: name in
// columns 1-25, second name field 27-51, "Wk.NN  Jg." 52-61, year 62-65,
// points 68-71, " Punkte", CR LF.
inline std::string sorted_line(const std::string& name, const std::string& second, int competition,
                               const std::string& year, int points) {
  char text[128];
  std::snprintf(text, sizeof text, "%-25.25s %-25.25sWk.%2.2d  Jg.%4.4s  %4d Punkte\r\n",
                name.c_str(), second.c_str(), competition, year.c_str(), points);
  return text;
}

}  // namespace app_testing
