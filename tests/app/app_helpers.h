// Helpers for the evaluation's tests: a captured console stream, the
// 80-column lines of the sorted result files, byte texts made readable
// for failure messages, a line split and a CSV reader.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
  std::snprintf(text, sizeof text, "%-25.25s %-25.25sWk.%2.2d  Jg.%4.4s  %4d Punkte\r\n", name.c_str(),
                second.c_str(), competition, year.c_str(), points);
  return text;
}

// Bytes with everything outside printable ASCII shown as \xNN, for
// failure messages.
inline std::string printable(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out;
}

using csv_record = std::vector<std::string>;

// An RFC 4180 reader: records end in CR LF; false on anything else.
inline bool parse_csv(const std::string& text, std::vector<csv_record>& records, char separator = ',') {
  records.clear();
  csv_record record;
  std::string field;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '"') {
      for (++i;; ++i) {
        if (i >= text.size()) return false;
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          field += text[i];
        }
      }
    } else {
      while (i < text.size() && text[i] != separator && text[i] != '\r' && text[i] != '\n' && text[i] != '"')
        field += text[i++];
    }
    if (i < text.size() && text[i] == separator) {
      record.push_back(field);
      field.clear();
      ++i;
    } else if (text.compare(i, 2, "\r\n") == 0) {
      record.push_back(field);
      field.clear();
      records.push_back(record);
      record.clear();
      i += 2;
    } else {
      return false;
    }
  }
  return record.empty() && field.empty();
}

// The parts of a text split at a separator, without quoting; by default
// its lines split at "\n" (a CR stays with its line).
inline std::vector<std::string> split(const std::string& text, char separator = '\n') {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace app_testing
