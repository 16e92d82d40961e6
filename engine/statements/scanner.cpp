// Scanner and keyword tables of the control-statement language.
//
// next() skips comments and separators, then takes either a quoted token
// (up to the next quote, which is stepped over) or a word (up to the next
// separator, where the position is left). Nothing at or behind the text's
// end is read.
#include "engine/statements/scanner.h"

namespace engine {
namespace {

bool is_separator(uint8_t c) {
  switch (c) {
    case '[':
    case ']':
    case ',':
    case ' ':
    case ')':
    case '(':
    case '+':
    case '\n':
    case '\r':
    case '\t': return true;
    default: return false;
  }
}

}  // namespace

bool scanner::expect_char(char wanted) {
  while (position_ < end_ && (text_[position_] == ' ' || text_[position_] == ',')) ++position_;
  if (position_ >= end_ || text_[position_] != wanted) return false;
  ++position_;
  return true;
}

bool scanner::next(token& tok) {
  const bool found = scan(tok);
  last_ = found ? tok : token{end_, 0, false};
  return found;
}

bool scanner::scan(token& tok) {
  const auto* t = reinterpret_cast<const uint8_t*>(text_);
  uint16_t p = position_;
  if (p >= end_) return false;
  for (;;) {
    if (t[p] == '[') {
      while (p < end_ && t[p] != ']') ++p;
      if (p >= end_) {
        position_ = p;
        return false;
      }
    }
    if (!is_separator(t[p])) break;
    ++p;
    if (p >= end_) {
      position_ = p;
      return false;
    }
  }
  if (t[p] == '"') {
    const uint16_t start = static_cast<uint16_t>(p + 1);
    uint16_t q = start;
    while (q < end_ && t[q] != '"') ++q;
    if (q >= end_) {
      position_ = end_;
      return false;
    }
    tok = {start, static_cast<uint16_t>(q - start), true};
    position_ = static_cast<uint16_t>(q + 1);
  } else {
    const uint16_t start = p;
    while (p < end_ && !is_separator(t[p])) ++p;
    tok = {start, static_cast<uint16_t>(p - start), false};
    position_ = p;
  }
  return true;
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

// clang-format off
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
// clang-format on

}  // namespace engine
