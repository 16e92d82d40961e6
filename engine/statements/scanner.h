// The scanner of the control-statement language. It cuts one caller text
// into tokens where the text lies; tokens are positions and lengths, never
// copies.
//
// Ten bytes separate tokens: [ ] , blank ) ( + LF CR TAB. A "[" where a
// token could begin starts a comment that ends at the next "]". A double
// quote starts a quoted token that ends at the next double quote (there is
// no escape); separators inside it are ordinary bytes. Every other byte,
// the double quote inside a word included, belongs to the word it stands
// in. The byte just behind the text is the caller's terminating zero: the
// number readers stop there, and the parenthesis tests find nothing there.
//
// Keyword tables are byte strings: a stride byte s, entries of s bytes (the
// number of letters that must match, then the keyword in s-1 upper-case
// letters padded with blanks), and an FFh end byte. The first entry whose
// letters the token starts with, in either case, is the match.
//
// A scanner is made for one text by whoever reads it (the statement loop,
// the input list, the output-name check) and lives as long as that reading.
#pragma once

#include <cstdint>

#include "engine/numbers/decimal_number.h"

namespace engine {

struct token {
  uint16_t start = 0;   // offset of the first character (behind an opening quote)
  uint16_t length = 0;  // characters, quotes excluded
  bool quoted = false;  // the character before start is the opening quote
};

class scanner {
 public:
  scanner(const char* text, uint16_t length) : text_(text), end_(length) {}

  // The next token; false when the text holds none (or only an
  // unterminated comment or quoted token).
  bool next(token& tok);
  // What the last next() found: its token, or an empty token at the end
  // of the text when it found none (where a failure of the statement that
  // read it is shown).
  const token& last() const { return last_; }
  uint16_t length() const { return end_; }

  // Skip blanks and commas, then step over "(" (")") when it stands there.
  // Nothing else is skipped: a line end or a comment makes the test fail.
  bool expect_open() { return expect_char('('); }
  bool expect_close() { return expect_char(')'); }

  const char* chars(const token& tok) const { return text_ + tok.start; }
  // A literal is told from a word by the byte in front of it: a double
  // quote (also for a word right behind the closing quote of a token).
  bool quoted_literal(const token& tok) const { return tok.start > 0 && text_[tok.start - 1] == '"'; }
  // The text, for the number readers that run past a token's end.
  const char* text() const { return text_; }

  uint16_t position() const { return position_; }
  void set_position(uint16_t position) { position_ = position; }

 private:
  bool expect_char(char wanted);
  bool scan(token& tok);

  const char* text_;
  token last_;
  uint16_t position_ = 0;
  uint16_t end_;
};

// Index of the first table entry that the token matches, or -1.
int find_keyword(const uint8_t* table, const char* chars, uint16_t length);
inline int find_keyword(const scanner& scan, const uint8_t* table, const token& tok) {
  return find_keyword(table, scan.chars(tok), tok.length);
}

// The twelve keyword tables.
namespace keywords {
extern const uint8_t statements[];
extern const uint8_t address_kinds[];
extern const uint8_t header_dispositions[];
extern const uint8_t comparisons[];
extern const uint8_t connectors[];
extern const uint8_t drive_letters[];
extern const uint8_t orders[];
extern const uint8_t file_types[];
extern const uint8_t condition_types[];
extern const uint8_t output_file_kinds[];
extern const uint8_t output_record_items[];
extern const uint8_t key_types[];
}  // namespace keywords

// Statement keyword indexes (statements table).
enum statement_keyword : int {
  kKwAddr = 0,
  kKwAlts = 1,
  kKwBypa = 2,
  kKwDeli = 3,
  kKwFile = 4,
  kKwIncl = 5,
  kKwKeyo = 6,
  kKwLimi = 7,
  kKwMerg = 8,
  kKwOmit = 9,
  kKwOutf = 10,
  kKwOutr = 11,
  kKwPaus = 12,
  kKwReco = 13,
  kKwSort = 14,
  kKwUser = 15,
  kKwWork = 16,
};

}  // namespace engine
