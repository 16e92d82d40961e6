// Scanner and keyword tables of the control-statement language.
//
// next_token skips comments and separators, then takes either a quoted
// token (up to the next quote, which is stepped over) or a word (up to the
// next separator, on which scan_position is left). Nothing is read at or
// behind scan_end. The number readers read from a token's start past its
// end until a terminator stops them; the caller's terminating zero bounds
// that reading.
#include "engine/statements/scanner.h"

namespace engine {
namespace {

bool is_separator(uint8_t c) {
  switch (c) {
    case '[': case ']': case ',': case ' ': case ')': case '(': case '+':
    case '\n': case '\r': case '\t':
      return true;
    default:
      return false;
  }
}

bool expect_char(engine_state& st, char wanted) {
  scanner_state& sc = st.scanner;
  while (sc.scan_position < sc.scan_end &&
         (sc.text[sc.scan_position] == ' ' || sc.text[sc.scan_position] == ','))
    ++sc.scan_position;
  if (sc.scan_position >= sc.scan_end) return false;
  if (sc.text[sc.scan_position] != wanted) return false;
  ++sc.scan_position;
  return true;
}

}  // namespace

void point_scanner(engine_state& st, const char* text, uint16_t length) {
  st.scanner.text = text;
  st.scanner.scan_position = 0;
  st.scanner.scan_end = length;
  st.scanner.token_start = 0;
  st.scanner.token_length = 0;
}

bool next_token(engine_state& st, token& tok) {
  scanner_state& sc = st.scanner;
  const auto* t = reinterpret_cast<const uint8_t*>(sc.text);
  uint16_t p = sc.scan_position;
  const uint16_t end = sc.scan_end;
  if (p >= end) return false;
  for (;;) {
    if (t[p] == '[') {
      while (p < end && t[p] != ']') ++p;
      if (p >= end) {
        sc.scan_position = p;
        return false;
      }
    }
    if (!is_separator(t[p])) break;
    ++p;
    if (p >= end) {
      sc.scan_position = p;
      return false;
    }
  }
  if (t[p] == '"') {
    const uint16_t start = static_cast<uint16_t>(p + 1);
    uint16_t q = start;
    while (q < end && t[q] != '"') ++q;
    if (q >= end) {
      sc.scan_position = end;
      return false;
    }
    tok.start = start;
    tok.length = static_cast<uint16_t>(q - start);
    tok.quoted = true;
    sc.scan_position = static_cast<uint16_t>(q + 1);
  } else {
    const uint16_t start = p;
    while (p < end && !is_separator(t[p])) ++p;
    tok.start = start;
    tok.length = static_cast<uint16_t>(p - start);
    tok.quoted = false;
    sc.scan_position = p;
  }
  sc.token_start = tok.start;
  sc.token_length = tok.length;
  return true;
}

bool start_input_list(engine_state& st, token& tok) {
  point_scanner(st, st.request->input_spec, st.request->input_spec_length);
  return next_token(st, tok);
}

int find_keyword(const uint8_t* table, const char* chars, uint16_t length) {
  const uint8_t stride = table[0];
  int index = 0;
  for (const uint8_t* e = table + 1; *e != 0xFF; e += stride, ++index) {
    const uint8_t m = e[0];
    if (m > length) continue;
    bool equal = true;
    for (uint8_t i = 0; i < m; ++i) {
      uint8_t c = static_cast<uint8_t>(chars[i]);
      if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 0x20);
      if (c != e[1 + i]) {
        equal = false;
        break;
      }
    }
    if (equal) return index;
  }
  return -1;
}

bool read_number(const char* text, uint16_t& value) {
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  while (*t == ' ') ++t;
  value = 0;
  if (*t < '0' || *t > '9') return false;
  uint32_t v = 0;
  for (;;) {
    v += static_cast<uint32_t>(*t - '0');
    if (v > 0xFFFF) {
      value = 0;
      return false;
    }
    ++t;
    const uint8_t c = *t;
    if (c == ',' || c == ')' || c == '\r' || c == ' ' || c == 0) {
      value = static_cast<uint16_t>(v);
      return true;
    }
    if (c < '0' || c > '9') {
      value = static_cast<uint16_t>(v);
      return false;
    }
    v *= 10;
    if (v > 0xFFFF) {
      value = 0;
      return false;
    }
  }
}

bool read_long_number(const char* text, uint32_t& value) {
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  while (*t == ' ') ++t;
  value = 0;
  if (*t < '0' || *t > '9') return false;
  uint64_t v = 0;
  for (;;) {
    v += static_cast<uint64_t>(*t - '0');
    if (v > 0xFFFFFFFFull) {
      value = 0;
      return false;
    }
    ++t;
    const uint8_t c = *t;
    if (c == ',' || c == ')' || c == '\r' || c == ' ') {
      value = static_cast<uint32_t>(v);
      return true;
    }
    if (c < '0' || c > '9') {
      value = static_cast<uint32_t>(v);
      return false;
    }
    v *= 10;
    if (v > 0xFFFFFFFFull) {
      value = 0;
      return false;
    }
  }
}

bool expect_open(engine_state& st) { return expect_char(st, '('); }
bool expect_close(engine_state& st) { return expect_char(st, ')'); }

namespace keywords {
const uint8_t statements[] = {
    5,
    2, 'A', 'D', 'D', 'R', 2, 'A', 'L', 'T', 'S', 1, 'B', 'Y', 'P', 'A', 2, 'D', 'E', 'L', 'I',
    1, 'F', 'I', 'L', 'E', 2, 'I', 'N', 'C', 'L', 1, 'K', 'E', 'Y', 'O', 1, 'L', 'I', 'M', 'I',
    1, 'M', 'E', 'R', 'G', 2, 'O', 'M', 'I', 'T', 4, 'O', 'U', 'T', 'F', 4, 'O', 'U', 'T', 'R',
    1, 'P', 'A', 'U', 'S', 1, 'R', 'E', 'C', 'O', 1, 'S', 'O', 'R', 'T', 1, 'U', 'S', 'E', 'R',
    1, 'W', 'O', 'R', 'K', 0xFF};
const uint8_t address_kinds[] = {4, 3, 'R', 'R', 'N', 3, 'R', 'B', 'A', 0xFF};
const uint8_t header_dispositions[] = {2, 1, 'D', 1, 'R', 0xFF};
const uint8_t comparisons[] = {3,      2, 'E', 'Q', 2, 'N', 'E', 2, 'G', 'T', 2, 'G', 'E',
                               2, 'L', 'T', 2, 'L', 'E', 0xFF};
const uint8_t connectors[] = {4, 3, 'X', 'X', 'X', 1, 'A', 'N', 'D', 1, 'O', 'R', ' ', 0xFF};
const uint8_t drive_letters[] = {
    2,      1, 'A', 1, 'B', 1, 'C', 1, 'D', 1, 'E', 1, 'F', 1, 'G', 1, 'H', 1, 'I',
    1, 'J', 1, 'K', 1, 'L', 1, 'M', 1, 'N', 1, 'O', 1, 'P', 1, 'Q', 1, 'R', 1, 'S',
    1, 'T', 1, 'U', 1, 'V', 1, 'W', 1, 'X', 1, 'Y', 1, 'Z', 0xFF};
const uint8_t orders[] = {2, 1, 'A', 1, 'D', 0xFF};
const uint8_t file_types[] = {
    4,
    2, 'B', 'T', ' ', 2, 'C', 'I', ' ', 2, 'C', 'R', ' ', 2, 'C', 'S', ' ', 3, 'D', 'B', 'I',
    3, 'D', 'B', '3', 3, 'F', 'I', 'X', 2, 'F', 'E', ' ', 2, 'F', 'U', ' ', 2, 'M', 'I', ' ',
    2, 'M', 'P', ' ', 2, 'M', 'R', ' ', 2, 'M', 'S', ' ', 3, 'P', 'C', 'B', 3, 'T', 'X', 'T',
    3, 'T', 'A', 'B', 2, 'G', 'P', ' ', 2, 'R', 'V', ' ', 0xFF};
const uint8_t condition_types[] = {
    4,
    3, 'A', 'L', 'P', 3, 'A', 'L', 'T', 3, 'X', 'X', 'X', 3, 'X', 'X', 'X', 3, 'X', 'X', 'X',
    1, 'C', ' ', ' ', 2, 'D', 'P', ' ', 3, 'X', 'X', 'X', 3, 'X', 'X', 'X', 1, 'I', ' ', ' ',
    1, 'N', ' ', ' ', 3, 'X', 'X', 'X', 2, 'S', 'P', ' ', 3, 'X', 'X', 'X', 3, 'X', 'X', 'X',
    3, 'X', 'X', 'X', 0xFF};
const uint8_t output_file_kinds[] = {4, 2, 'C', 'R', ' ', 0xFF};
const uint8_t output_record_items[] = {
    5,
    4, 'X', 'X', 'X', 'X', 4, 'R', 'E', 'C', 'L', 3, 'R', 'R', 'N', ' ', 3, 'R', 'B', 'A', ' ',
    4, 'C', 'R', 'L', 'F', 4, 'B', 'T', '-', 'R', 4, 'H', 'L', '-', 'R', 4, 'A', 'R', 'R', 'N',
    0xFF};
const uint8_t key_types[] = {
    4,
    3, 'A', 'L', 'P', 3, 'A', 'L', 'T', 2, 'B', 'I', 'N', 3, 'B', 'R', '6', 3, 'B', 'R', '1',
    1, 'C', ' ', ' ', 2, 'D', 'P', ' ', 2, 'D', 'F', 'P', 1, 'E', ' ', ' ', 1, 'I', ' ', ' ',
    1, 'N', ' ', ' ', 1, 'P', ' ', ' ', 1, 'S', 'P', ' ', 1, 'T', ' ', ' ', 1, 'W', ' ', ' ',
    1, 'Z', ' ', ' ', 0xFF};
}  // namespace keywords

}  // namespace engine
