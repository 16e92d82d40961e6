// Decimal text to double precision, exactly.
//
// The value is M x 10^E with M an integer of at most 15 digits. It is
// written as the fraction N / D of two integers (N = M x 10^E, D = 1 for
// E >= 0; N = M, D = 10^-E otherwise), scaled by a power of two so that the
// integer quotient q = N 2^s / D has 63 or 64 bits. q is then rounded to
// 56 bits: the bits dropped decide, and a non-zero remainder of the
// division breaks a tie upwards. The exponent follows from s and the bits
// dropped. The integers need at most about 270 bits; E beyond the range
// that could give a representable value is refused before any arithmetic.
#include "engine/numbers/double_precision.h"

#include "engine/numbers/decimal_text.h"

namespace engine {
namespace {

// An unsigned integer of up to 512 bits, least significant limb first.
struct big {
  static constexpr int kLimbs = 16;
  uint32_t limb[kLimbs] = {};

  explicit big(uint64_t v = 0) {
    limb[0] = static_cast<uint32_t>(v);
    limb[1] = static_cast<uint32_t>(v >> 32);
  }

  void multiply_small(uint32_t factor) {
    uint64_t carry = 0;
    for (uint32_t& l : limb) {
      const uint64_t v = static_cast<uint64_t>(l) * factor + carry;
      l = static_cast<uint32_t>(v);
      carry = v >> 32;
    }
  }

  int bit_length() const {
    for (int i = kLimbs - 1; i >= 0; --i) {
      if (limb[i] == 0) continue;
      int bits = 32;
      while ((limb[i] >> (bits - 1)) == 0) --bits;
      return i * 32 + bits;
    }
    return 0;
  }

  void shift_left(int n) {
    const int limbs = n / 32;
    const int bits = n % 32;
    for (int i = kLimbs - 1; i >= 0; --i) {
      uint32_t v = 0;
      const int from = i - limbs;
      if (from >= 0) {
        v = limb[from] << bits;
        if (bits != 0 && from >= 1) v |= limb[from - 1] >> (32 - bits);
      }
      limb[i] = v;
    }
  }

  void shift_right_one() {
    for (int i = 0; i < kLimbs; ++i) {
      limb[i] >>= 1;
      if (i + 1 < kLimbs) limb[i] |= limb[i + 1] << 31;
    }
  }

  bool at_least(const big& o) const {
    for (int i = kLimbs - 1; i >= 0; --i)
      if (limb[i] != o.limb[i]) return limb[i] > o.limb[i];
    return true;
  }

  void subtract(const big& o) {
    uint64_t borrow = 0;
    for (int i = 0; i < kLimbs; ++i) {
      const uint64_t v = static_cast<uint64_t>(limb[i]) - o.limb[i] - borrow;
      limb[i] = static_cast<uint32_t>(v);
      borrow = (v >> 32) & 1;
    }
  }

  bool is_zero() const { return bit_length() == 0; }
};

big power_of_ten(int n) {
  big p(1);
  for (int i = 0; i < n; ++i) p.multiply_small(10);
  return p;
}

// Exponents outside these bounds cannot give a value in range, whatever
// the mantissa (1 to 10^15 - 1): 10^39 is above the largest value and
// 10^15 x 10^-60 below the smallest.
constexpr int kMaxPowerOfTen = 40;
constexpr int kMinPowerOfTen = -60;

}  // namespace

bool decimal_to_double(const uint8_t* text, uint16_t length, uint8_t out[8]) {
  decimal_text d;
  if (!read_decimal_text(text, length, d)) return false;
  if (d.mantissa == 0) {
    for (int i = 0; i < 8; ++i) out[i] = 0;
    return true;
  }
  const int e = d.exponent - d.fraction_digits;
  if (e > kMaxPowerOfTen || e < kMinPowerOfTen) return false;

  big n(d.mantissa);
  big den(1);
  if (e >= 0) {
    for (int i = 0; i < e; ++i) n.multiply_small(10);
  } else {
    den = power_of_ten(-e);
  }
  const int s = 63 + den.bit_length() - n.bit_length();
  if (s >= 0) n.shift_left(s);
  else den.shift_left(-s);

  // q = n / den by shift and subtract; 2^62 < q < 2^64.
  big divisor = den;
  divisor.shift_left(63);
  uint64_t q = 0;
  for (int bit = 63; bit >= 0; --bit) {
    if (n.at_least(divisor)) {
      n.subtract(divisor);
      q |= uint64_t{1} << bit;
    }
    divisor.shift_right_one();
  }
  const bool sticky = !n.is_zero();

  const int shift = (q >> 63) != 0 ? 8 : 7;
  uint64_t m = q >> shift;
  const uint64_t dropped = q & ((uint64_t{1} << shift) - 1);
  const uint64_t half = uint64_t{1} << (shift - 1);
  if (dropped > half || (dropped == half && (sticky || (m & 1) != 0))) ++m;
  int exponent = shift - s + 184;
  if (m == (uint64_t{1} << 56)) {
    m >>= 1;
    ++exponent;
  }
  if (exponent < 1 || exponent > 255) return false;
  for (int i = 0; i < 6; ++i) out[i] = static_cast<uint8_t>((m >> (8 * i)) & 0xFF);
  out[6] = static_cast<uint8_t>(((m >> 48) & 0x7F) | (d.negative ? 0x80 : 0));
  out[7] = static_cast<uint8_t>(exponent);
  return true;
}

}  // namespace engine
