// The code pages of the competition files, and the UTF-8 that the reports
// are written in.
//
// Names and clubs reach the ranking as the bytes of the dBASE files. A
// file says which code page it uses in its language driver byte; when it
// names none, its text decides between UTF-8 and the evaluation's default
// page (850), unless EVALUATE_CODEPAGE chose the default. text_encoding keeps the page of every competition
// and converts bytes to UTF-8 through iconv:
//   - a byte sequence that is not valid in the page becomes U+FFFD, after
//     whatever the converter still holds of the bytes before it (a letter
//     waiting for a combining mark, as in CP1255); the shift state of a
//     stateful page starts anew behind it;
//   - an incomplete sequence at the end (a multi-byte character cut by a
//     fixed column width) is dropped, so no character is ever split;
//   - the conversion stops at the first NUL byte.
// Columns of the reports are counted in characters (code points):
// fit_columns cuts a UTF-8 text after a number of characters and pads it
// with blanks up to another.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "app/season.h"

namespace evaluation {

constexpr const char* kDefaultCodePage = "CP850";

// The iconv name of the code page that a dBASE language driver byte
// stands for, or nullptr when the byte names none this program knows
// (0 means "not given").
const char* code_page_of_driver(uint8_t driver);

// True when iconv converts text of this code page to UTF-8.
bool code_page_known(const std::string& name);

class text_encoding {
 public:
  text_encoding() = default;
  ~text_encoding();
  text_encoding(const text_encoding&) = delete;
  text_encoding& operator=(const text_encoding&) = delete;

  // The page of the files that name none, and of competitions not set;
  // chosen: the user named it (then no file's text overrides it).
  void set_default(const std::string& page, bool chosen = false) {
    default_page_ = page;
    default_chosen_ = chosen;
  }
  const std::string& default_page() const { return default_page_; }
  bool default_chosen() const { return default_chosen_; }
  // The page of one competition (1 to 22); other numbers are ignored.
  void set_competition(int competition, const std::string& page);
  // The page of a competition: its own when set, else the default.
  const std::string& page_of(int competition) const;

  // At most length bytes of text (up to a NUL) in the page of the
  // competition, as UTF-8.
  std::string to_utf8(const char* text, size_t length, int competition);

 private:
  void* converter(const std::string& page);

  std::string default_page_ = kDefaultCodePage;
  bool default_chosen_ = false;
  std::array<std::string, kMaxCompetition + 1> pages_{};
  std::map<std::string, void*> converters_;  // iconv_t by page; null when it does not open
};

// Number of characters of a UTF-8 text (bytes that do not continue a
// character).
size_t character_count(const std::string& utf8);

// The first at most `cut` characters of a UTF-8 text, padded with blanks
// on the right to at least `pad` characters.
std::string fit_columns(const std::string& utf8, size_t cut, size_t pad);

// The same, cut to `width` characters and padded on the left to `width`.
std::string fit_columns_right(const std::string& utf8, size_t width);

}  // namespace evaluation
