// file_name: the name of a file as the engine hands it to the services
// (an input file, the output file, a work file, the collating file of
// ALTS), its characters and a terminating zero.
//
// It holds the longest name the system takes (kLongestSystemName
// characters) and one character more, so that a longer name cut to fit
// still reads as too long. How long a name a run accepts is the run's
// choice (run_options::max_name_length): the design's 63 characters,
// unless the caller asks for the system's limit. A name is never cut
// silently: assign() says whether it took all of the characters.
#pragma once

#include <array>
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstring>

namespace engine {

constexpr size_t kLongestDesignName = 63;            // the file names of the design
constexpr size_t kLongestSystemName = PATH_MAX - 1;  // the longest path the system takes

class file_name {
 public:
  static constexpr size_t kCapacity = kLongestSystemName + 1;  // characters, the zero not counted

  file_name() = default;
  file_name(const char* chars, size_t length) { assign(chars, length); }

  // Takes the characters (the first kCapacity of them when there are
  // more); false when they did not all fit.
  bool assign(const char* chars, size_t length) {
    const size_t n = length < kCapacity ? length : kCapacity;
    std::memcpy(chars_.data(), chars, n);
    chars_[n] = '\0';
    return n == length;
  }

  const char* data() const { return chars_.data(); }
  char* data() { return chars_.data(); }
  // The characters up to the first zero.
  size_t length() const { return std::strlen(chars_.data()); }
  bool empty() const { return chars_[0] == '\0'; }
  // A name is built a character at a time by whoever makes it up (the
  // work files), with its zero.
  char& operator[](size_t i) {
    assert(i <= kCapacity);
    return chars_[i];
  }
  char operator[](size_t i) const {
    assert(i <= kCapacity);
    return chars_[i];
  }

 private:
  std::array<char, kCapacity + 1> chars_{};
};

}  // namespace engine
