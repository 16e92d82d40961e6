// Comparison of the key types with a byte layout of their own: BIN, BR6,
// BR1, DFP, E, P, T and Z over n bytes, I and W over 2 or 4 bytes, SP over
// 4 and DP over 8.
//
// n is the second operand's length. Every read goes through the field's own
// length: a byte at or behind the end of a field reads as 0, as if the field
// were padded with zero bytes up to the count its type reads. So #n keys,
// whose two fields can differ in length, and positioned fields clipped at
// the record end never make a comparison read outside a field.
//
// Sign-bearing types first decide by sign (a negative field is less than a
// non-negative one), then by magnitude, bytes taken in the type's order as
// unsigned values; when both fields are negative the magnitude result is
// reversed. BIN is two's complement, so its bytes are compared forward
// without reversal; I and W are read as little-endian integers.
#include <algorithm>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/records/compare.h"

namespace engine::key_compare {

namespace {

// Byte k of a field of `length` bytes; 0 behind its end.
inline uint8_t byte_at(const uint8_t* field, uint16_t length, uint32_t k) {
  return k < length ? field[k] : 0;
}

inline int compare_bytes(uint8_t x, uint8_t y) { return x == y ? 0 : (x > y ? 1 : -1); }

// Bytes 0 .. n-1 forward, unsigned; the second field has at least n bytes.
int forward_magnitude(const uint8_t* a, uint16_t a_length, const uint8_t* b, uint16_t n) {
  const uint16_t common = std::min(a_length, n);
  if (common != 0) {
    const int r = std::memcmp(a, b, common);
    if (r != 0) return r;
  }
  // The first field's padding is zero: any non-zero byte of b is greater.
  for (uint16_t k = common; k < n; ++k) {
    if (b[k] != 0) return -1;
  }
  return 0;
}

// Bytes last, last-1, ..., first (first <= last), padded reads.
int backward_magnitude(const uint8_t* a, uint16_t a_length, const uint8_t* b, uint16_t b_length,
                       uint32_t first, uint32_t last) {
  for (uint32_t k = last + 1; k-- > first;) {
    const int r = compare_bytes(byte_at(a, a_length, k), byte_at(b, b_length, k));
    if (r != 0) return r;
  }
  return 0;
}

inline uint8_t as_result(int r) {
  if (r == 0) return kFieldEqual;
  return r > 0 ? kFieldGreater : kFieldLess;
}

// The order of two signed fields: a negative field is less than one that is
// not; with equal signs the magnitude decides, reversed for two negative
// sign-and-magnitude values (not for two's complement, whose bytes already
// order). The magnitude is compared only when the signs agree.
template <typename Magnitude>
inline uint8_t sign_then_magnitude(bool a_negative, bool b_negative, bool reverse_negative,
                                   Magnitude magnitude) {
  if (a_negative != b_negative) return a_negative ? kFieldLess : kFieldGreater;
  const int r = magnitude();
  return as_result(a_negative && reverse_negative ? -r : r);
}

inline uint8_t signed_result(bool a_negative, bool b_negative, int magnitude) {
  return sign_then_magnitude(a_negative, b_negative, true, [magnitude] { return magnitude; });
}

inline bool odd_bits(uint8_t half_byte) {
  return ((half_byte ^ (half_byte >> 1) ^ (half_byte >> 2) ^ (half_byte >> 3)) & 1) != 0;
}

// Copies `count` bytes of a field into out, zero-padded.
inline void load_padded(const uint8_t* field, uint16_t length, uint8_t* out, uint16_t count) {
  for (uint16_t k = 0; k < count; ++k) out[k] = byte_at(field, length, k);
}

// The binary floating-point layout of SP and DP over `width` bytes: the
// exponent in the last byte, the sign in bit 7 of the byte before it, then
// the fraction downwards.
uint8_t compare_mbf(const uint8_t* a, uint16_t a_length, const uint8_t* b, uint16_t b_length,
                    uint16_t width) {
  uint8_t x[8];
  uint8_t y[8];
  load_padded(a, a_length, x, width);
  load_padded(b, b_length, y, width);
  const uint16_t sign_byte = static_cast<uint16_t>(width - 2);
  const bool x_negative = (x[sign_byte] & 0x80) != 0;
  const bool y_negative = (y[sign_byte] & 0x80) != 0;
  x[sign_byte] &= 0x7F;
  y[sign_byte] &= 0x7F;
  int r = 0;
  for (uint16_t k = width; k-- > 0 && r == 0;) r = compare_bytes(x[k], y[k]);
  return signed_result(x_negative, y_negative, r);
}

}  // namespace

uint8_t compare_bin(const run_settings&, const uint8_t* a, uint16_t a_length, const uint8_t* b, uint16_t n) {
  if (n == 0) return kFieldEqual;
  return sign_then_magnitude((byte_at(a, a_length, 0) & 0x80) != 0, (b[0] & 0x80) != 0, false,
                             [&] { return forward_magnitude(a, a_length, b, n); });
}

uint8_t compare_dfp(const run_settings&, const uint8_t* a, uint16_t a_length, const uint8_t* b, uint16_t n) {
  if (n == 0) return kFieldEqual;
  return sign_then_magnitude((byte_at(a, a_length, 0) & 0x80) != 0, (b[0] & 0x80) != 0, true,
                             [&] { return forward_magnitude(a, a_length, b, n); });
}

uint8_t compare_br6(const run_settings&, const uint8_t* a, uint16_t a_length, const uint8_t* b, uint16_t n) {
  if (n == 0) return kFieldEqual;
  const uint16_t last = static_cast<uint16_t>(n - 1);
  return sign_then_magnitude((byte_at(a, a_length, last) & 0x80) != 0, (b[last] & 0x80) != 0, true, [&] {
    const int r = compare_bytes(byte_at(a, a_length, 0), b[0]);
    return r == 0 && n > 1 ? backward_magnitude(a, a_length, b, n, 1, last) : r;
  });
}

uint8_t compare_br1(const run_settings&, const uint8_t* a, uint16_t a_length, const uint8_t* b, uint16_t n) {
  if (n == 0) return kFieldEqual;
  const uint8_t a0 = byte_at(a, a_length, 0);
  return sign_then_magnitude((a0 & 0x80) != 0, (b[0] & 0x80) != 0, true, [&] {
    const int r = compare_bytes(a0 & 0x7F, b[0] & 0x7F);
    return r == 0 && n > 1 ? backward_magnitude(a, a_length, b, n, 1, static_cast<uint32_t>(n - 1)) : r;
  });
}

uint8_t compare_e(const run_settings&, const uint8_t* a, uint16_t a_length, const uint8_t* b, uint16_t n) {
  if (n == 0) return kFieldEqual;
  const uint16_t last = static_cast<uint16_t>(n - 1);
  return sign_then_magnitude((byte_at(a, a_length, last) & 0x80) != 0, (b[last] & 0x80) != 0, true,
                             [&] { return backward_magnitude(a, a_length, b, n, 0, last); });
}

uint8_t compare_p(const run_settings&, const uint8_t* a, uint16_t a_length, const uint8_t* b, uint16_t n) {
  if (n == 0) return kFieldEqual;
  const uint16_t last = static_cast<uint16_t>(n - 1);
  return sign_then_magnitude(odd_bits(byte_at(a, a_length, last) & 0x0F), odd_bits(b[last] & 0x0F), true,
                             [&] { return forward_magnitude(a, a_length, b, n); });
}

uint8_t compare_z(const run_settings&, const uint8_t* a, uint16_t a_length, const uint8_t* b, uint16_t n) {
  if (n == 0) return kFieldEqual;
  const uint16_t last = static_cast<uint16_t>(n - 1);
  return sign_then_magnitude(odd_bits(static_cast<uint8_t>(byte_at(a, a_length, last) >> 4)),
                             odd_bits(static_cast<uint8_t>(b[last] >> 4)), true,
                             [&] { return forward_magnitude(a, a_length, b, n); });
}

uint8_t compare_t(const run_settings&, const uint8_t* a, uint16_t a_length, const uint8_t* b, uint16_t n) {
  if (n == 0) return kFieldEqual;
  const uint16_t last = static_cast<uint16_t>(n - 1);
  return sign_then_magnitude(byte_at(a, a_length, last) == '-', b[last] == '-', true,
                             [&] { return forward_magnitude(a, std::min(a_length, last), b, last); });
}

uint8_t compare_i(const run_settings&, const uint8_t* a, uint16_t a_length, const uint8_t* b, uint16_t n) {
  uint8_t x[4];
  uint8_t y[4];
  if (n == 2) {
    load_padded(a, a_length, x, 2);
    load_padded(b, n, y, 2);
    const auto u = static_cast<int16_t>(load_le16(x));
    const auto v = static_cast<int16_t>(load_le16(y));
    return u == v ? kFieldEqual : (u > v ? kFieldGreater : kFieldLess);
  }
  load_padded(a, a_length, x, 4);
  load_padded(b, n, y, 4);
  const auto u = static_cast<int32_t>(load_le32(x));
  const auto v = static_cast<int32_t>(load_le32(y));
  return u == v ? kFieldEqual : (u > v ? kFieldGreater : kFieldLess);
}

uint8_t compare_w(const run_settings&, const uint8_t* a, uint16_t a_length, const uint8_t* b, uint16_t n) {
  const uint16_t width = n == 2 ? 2 : 4;
  uint8_t x[4];
  uint8_t y[4];
  load_padded(a, a_length, x, width);
  load_padded(b, n, y, width);
  const uint32_t u = width == 2 ? load_le16(x) : load_le32(x);
  const uint32_t v = width == 2 ? load_le16(y) : load_le32(y);
  return u == v ? kFieldEqual : (u > v ? kFieldGreater : kFieldLess);
}

uint8_t compare_sp(const run_settings&, const uint8_t* a, uint16_t a_length, const uint8_t* b,
                   uint16_t b_length) {
  return compare_mbf(a, a_length, b, b_length, 4);
}

uint8_t compare_dp(const run_settings&, const uint8_t* a, uint16_t a_length, const uint8_t* b,
                   uint16_t b_length) {
  return compare_mbf(a, a_length, b, b_length, 8);
}

}  // namespace engine::key_compare
