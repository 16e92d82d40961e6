// The scanner of the control-statement language.
//
// next() skips comments and separators, then takes either a quoted token
// (up to the next quote, which is stepped over) or a word (up to the next
// separator, where the position is left). Nothing at or behind the text's
// end is read.
#include "engine/statements/scanner.h"

#include <cassert>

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
    assert(position_ <= end_);
  } else {
    const uint16_t start = p;
    while (p < end_ && !is_separator(t[p])) ++p;
    tok = {start, static_cast<uint16_t>(p - start), false};
    position_ = p;
  }
  // A token lies inside the text, never at or behind its end.
  assert(tok.start + tok.length <= end_);
  return true;
}

}  // namespace engine
