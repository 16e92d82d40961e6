// Decimal text to the double-precision encoding of condition constants
// (key type DP).
//
// The encoding has the shape of single precision over 8 bytes: a 56-bit
// significand m with bit 55 set (not stored), the value m x 2^(e - 184),
// e being the exponent byte in byte 7 (0 = zero) biased by 128 for m read
// as a fraction in [0.5, 1); the sign in bit 7 of byte 6; bytes 0 to 5
// and bits 0 to 6 of byte 6 hold m from the least significant byte up.
#pragma once

#include <cstdint>

namespace engine {

// Decimal text (see decimal_text.h) to out[0..7], correctly rounded to
// nearest with ties to even; false when the exponent does not fit 16 bits
// or the value lies outside the range. Zero is eight zero bytes.
bool decimal_to_double(const uint8_t* text, uint16_t length, uint8_t out[8]);

}  // namespace engine
