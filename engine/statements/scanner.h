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
// Keywords are looked up in the tables of keywords.h.
//
// A scanner is made for one text by whoever reads it (the statement loop,
// the input list, the output-name check) and lives as long as that reading.
#pragma once

#include <cstdint>

#include "engine/numbers/decimal_number.h"
#include "engine/statements/keywords.h"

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

// find_keyword for a token of the scanner's text.
inline int find_keyword(const scanner& scan, keyword_table table, const token& tok) {
  return find_keyword(table, scan.chars(tok), tok.length);
}

}  // namespace engine
