// Single-precision arithmetic of condition constants (key type SP).
//
// A value is a 24-bit significand m with bit 23 set, an exponent byte e
// and a sign: m x 2^(e - 152), that is e biased by 128 for m read as a
// fraction in [0.5, 1). e = 0 is the value zero. Stored in 4 bytes, least
// significant first: m bits 0-7, m bits 8-15, sign in bit 7 with m bits
// 16-22, e. Products and the reciprocal are computed on the significands
// with a guard byte, rounded to nearest with ties to even, and fail when
// the exponent leaves 1..255.
#pragma once

#include <cstdint>

namespace engine {

struct single_value {
  uint32_t significand = 0;  // bit 23 set unless zero
  int exponent = 0;          // exponent byte; 0 = zero
  bool negative = false;
};

constexpr single_value kSingleOne{0x800000, 0x81, false};
constexpr single_value kSingleTen{0xA00000, 0x84, false};

// A 32-bit integer's magnitude truncated to 24 significant bits.
single_value single_from_integer(uint32_t magnitude, bool negative);

// a x b; false on overflow or underflow.
bool single_multiply(const single_value& a, const single_value& b, single_value& product);

// 1.0 / r for r not zero; false on overflow or underflow.
bool single_reciprocal(const single_value& r, single_value& quotient);

void single_store(const single_value& v, uint8_t out[4]);

// Decimal text (see decimal_text.h) to single precision in out[0..3]; false
// when the mantissa is 2^31 or more, the exponent does not fit 16 bits, or
// the value lies outside the range.
bool decimal_to_single(const uint8_t* text, uint16_t length, uint8_t out[4]);

}  // namespace engine
