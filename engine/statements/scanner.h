// Scanner of the control-statement language, working in place on the
// caller's text.
//
// A text is a pointer and a length; the byte just behind it is the caller's
// terminating zero, which read_number takes as a terminator and the
// parenthesis tests see as "no parenthesis". Tokens are positions and
// lengths into the text, never copies. Ten separators cut tokens:
// [ ] , blank ) ( + LF CR TAB; "[" where a token could begin opens a comment
// up to the next "]"; a double quote opens a quoted token up to the next
// double quote (no escapes). Keywords are looked up in byte-string tables:
// a stride byte s, entries of s bytes (minimum length, then the keyword in
// s-1 upper-case characters padded with blanks), and an FFh end byte.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

namespace engine {

struct token {
  uint16_t start = 0;   // offset of the first character (behind an opening quote)
  uint16_t length = 0;  // characters, quotes excluded
  bool quoted = false;  // the character before start is the opening quote
};

// Points the scanner at a text of the given length.
void point_scanner(engine_state& st, const char* text, uint16_t length);

// The next token from scan_position; false when the text holds no further
// token (or only an unterminated comment or quoted token).
bool next_token(engine_state& st, token& tok);

// Points the scanner at the input file specification and returns its first
// name; later names come from next_token.
bool start_input_list(engine_state& st, token& tok);

// Address of a token's first character.
inline const char* token_chars(const engine_state& st, const token& tok) {
  return st.scanner.text + tok.start;
}

// Index of the first table entry that the token matches, or -1.
int find_keyword(const uint8_t* table, const char* chars, uint16_t length);
inline int find_keyword(const engine_state& st, const uint8_t* table, const token& tok) {
  return find_keyword(table, token_chars(st, tok), tok.length);
}

// Unsigned 16-bit decimal number at text; terminators: comma, ")", CR,
// blank, NUL. On failure value is 0 when the first character is no digit,
// else the value of the digits read so far; an overflow fails with 0.
bool read_number(const char* text, uint16_t& value);
// The same for 32 bits; terminators: comma, ")", CR, blank (not NUL).
// Overflow (2^32 or more) fails with 0.
bool read_long_number(const char* text, uint32_t& value);

// Skip blanks and commas; step over "(" (")") when it stands there.
bool expect_open(engine_state& st);
bool expect_close(engine_state& st);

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
  kKwAddr = 0, kKwAlts = 1, kKwBypa = 2, kKwDeli = 3, kKwFile = 4, kKwIncl = 5,
  kKwKeyo = 6, kKwLimi = 7, kKwMerg = 8, kKwOmit = 9, kKwOutf = 10, kKwOutr = 11,
  kKwPaus = 12, kKwReco = 13, kKwSort = 14, kKwUser = 15, kKwWork = 16,
};

}  // namespace engine
