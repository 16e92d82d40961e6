// The decimal text of a floating-point condition constant (types SP, DP).
//
// Syntax: one optional leading blank, "+" or "-" (only the first character
// is examined, so a second blank ends the number), then a run of digits
// and points; each point restarts the count of the digits behind it. Then,
// optionally, "e" or "E" and an exponent written the same way, whose points
// are ignored. Any other character ends the number, and the rest of the
// text is not read. The value is mantissa x 10^(exponent - digits behind
// the last point).
#pragma once

#include <cstdint>

namespace engine {

struct decimal_text {
  bool negative = false;
  uint64_t mantissa = 0;  // the digits of the mantissa run (at most 15 of them)
  int fraction_digits = 0;
  int exponent = 0;  // the written exponent, a signed 16-bit value
  bool has_exponent = false;
};

// Reads text[0..length) into out; false when the exponent does not fit a
// signed 16-bit integer. The exponent is not read when the mantissa is 0.
bool read_decimal_text(const uint8_t* text, uint16_t length, decimal_text& out);

}  // namespace engine
