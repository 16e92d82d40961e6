#include "engine/numbers/decimal_number.h"

namespace engine {

namespace {

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// The shared loop of both readers: digits accumulate into v (failing above
// limit); a terminator ends the number successfully, anything else fails
// with the value so far.
template <typename Value, typename Terminator>
bool read_digits(const char* text, Value& value, uint64_t limit, Terminator ends_number) {
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  while (*t == ' ') ++t;
  value = 0;
  if (!is_digit(*t)) return false;
  uint64_t v = 0;
  for (;;) {
    v += static_cast<uint64_t>(*t - '0');
    if (v > limit) {
      value = 0;
      return false;
    }
    ++t;
    const uint8_t c = *t;
    if (ends_number(c)) {
      value = static_cast<Value>(v);
      return true;
    }
    if (!is_digit(c)) {
      value = static_cast<Value>(v);
      return false;
    }
    v *= 10;
    if (v > limit) {
      value = 0;
      return false;
    }
  }
}

}  // namespace

bool read_number(const char* text, uint16_t& value, bool lf_ends) {
  return read_digits(text, value, 0xFFFF, [lf_ends](uint8_t c) {
    return c == ',' || c == ')' || c == '\r' || c == ' ' || c == 0 || (c == '\n' && lf_ends);
  });
}

bool read_long_number(const char* text, uint32_t& value, bool lf_ends) {
  return read_digits(text, value, 0xFFFFFFFFull, [lf_ends](uint8_t c) {
    return c == ',' || c == ')' || c == '\r' || c == ' ' || (c == '\n' && lf_ends);
  });
}

}  // namespace engine
