// Single-precision arithmetic and the conversion of decimal text.
//
// The conversion takes the mantissa M as an integer (truncated to 24
// bits), and multiplies it by the power of ten P = 10^|E|, or by 1/P for a
// negative E, where E is the written exponent less the digits behind the
// point. P is built by repeated squaring from R = 1 and B = 10: for every
// bit of |E| from the lowest, R = R x B when the bit is 1, and B = B x B
// when bits remain. Every product rounds, so the result is the one that
// this sequence of single-precision operations gives, not the nearest
// value to the decimal text.
//
// Product: the 48-bit product of the significands is normalised to 24
// bits; the next 8 bits are the guard byte, with bit 5 set as a sticky bit
// when any lower bit is 1. A guard byte above 80h rounds up; exactly 80h
// rounds up only an odd significand. The reciprocal divides to 24 bits and
// a guard byte and rounds the same way without the sticky bit.
#include "engine/numbers/single_precision.h"

#include "engine/numbers/decimal_text.h"

namespace engine {
namespace {

constexpr uint32_t kHidden = 0x800000;

// Rounds significand m with its guard byte; a carry out of bit 23 shifts
// right and raises the exponent. Then checks the exponent range.
bool round_and_check(uint32_t m, uint32_t guard, int exponent, bool negative, single_value& out) {
  if (guard > 0x80 || (guard == 0x80 && (m & 1) != 0)) ++m;
  if (m == (kHidden << 1)) {
    m >>= 1;
    ++exponent;
  }
  if (exponent < 1 || exponent > 255) return false;
  out = single_value{m, exponent, negative};
  return true;
}

}  // namespace

single_value single_from_integer(uint32_t magnitude, bool negative) {
  if (magnitude == 0) return single_value{};
  int exponent = 152;
  uint32_t m = magnitude;
  while (m >= (kHidden << 1)) {
    m >>= 1;  // lower bits are dropped, not rounded
    ++exponent;
  }
  while (m < kHidden) {
    m <<= 1;
    --exponent;
  }
  return single_value{m, exponent, negative};
}

bool single_multiply(const single_value& a, const single_value& b, single_value& product) {
  if (a.exponent == 0 || b.exponent == 0) {
    product = single_value{};
    return true;
  }
  const uint64_t full = static_cast<uint64_t>(a.significand) * b.significand;  // < 2^48
  int exponent = a.exponent + b.exponent - 128;
  int shift = 24;
  if ((full >> 47) == 0) {
    shift = 23;  // normalising needs one shift to the left
    --exponent;
  }
  const auto m = static_cast<uint32_t>(full >> shift);
  auto guard = static_cast<uint32_t>((full >> (shift - 8)) & 0xFF);
  if ((full & ((uint64_t{1} << (shift - 8)) - 1)) != 0) guard |= 0x20;
  return round_and_check(m, guard, exponent, a.negative != b.negative, product);
}

bool single_reciprocal(const single_value& r, single_value& quotient) {
  if (r.exponent == 0) return false;
  // 1.0 has the significand 2^23; 2^55 / m lies in (2^31, 2^32].
  uint64_t q = (uint64_t{1} << 55) / r.significand;
  int exponent = 257 - r.exponent;
  if (q >> 32) {
    q >>= 1;
    ++exponent;
  }
  return round_and_check(static_cast<uint32_t>(q >> 8), static_cast<uint32_t>(q & 0xFF), exponent, r.negative,
                         quotient);
}

void single_store(const single_value& v, uint8_t out[4]) {
  if (v.exponent == 0) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  out[0] = static_cast<uint8_t>(v.significand & 0xFF);
  out[1] = static_cast<uint8_t>((v.significand >> 8) & 0xFF);
  out[2] = static_cast<uint8_t>(((v.significand >> 16) & 0x7F) | (v.negative ? 0x80 : 0));
  out[3] = static_cast<uint8_t>(v.exponent);
}

bool decimal_to_single(const uint8_t* text, uint16_t length, uint8_t out[4]) {
  decimal_text d;
  if (!read_decimal_text(text, length, d)) return false;
  if (d.mantissa >= (uint64_t{1} << 31)) return false;
  single_value value = single_from_integer(static_cast<uint32_t>(d.mantissa), d.negative);
  if (value.exponent == 0) {
    single_store(value, out);
    return true;
  }
  const int e = d.exponent - d.fraction_digits;
  if (e != 0) {
    single_value r = kSingleOne;
    single_value b = kSingleTen;
    for (unsigned bits = static_cast<unsigned>(e < 0 ? -e : e); bits != 0; bits >>= 1) {
      if ((bits & 1) != 0 && !single_multiply(r, b, r)) return false;
      if ((bits >> 1) != 0 && !single_multiply(b, b, b)) return false;
    }
    single_value power = r;
    if (e < 0 && !single_reciprocal(r, power)) return false;
    if (!single_multiply(value, power, value)) return false;
  }
  single_store(value, out);
  return true;
}

}  // namespace engine
