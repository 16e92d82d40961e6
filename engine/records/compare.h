// Key comparison: compare_field for the sixteen key types, compare_records
// key by key.
//
// compare_field(settings, type, a, a_length, b, b_length) compares two
// fields of one key type where they lie and answers kFieldEqual,
// kFieldGreater (the first operand is greater) or kFieldLess. It reads no
// byte outside either field: ALP, ALT, C and N compare the two fields as
// they are; every other type takes its byte count n from the second
// operand's length (I and W: 2 when n is 2, else 4; SP 4 bytes; DP 8
// bytes), and a field shorter than the bytes a type reads counts as padded
// with zero bytes. C consults the file type (the TAB rule) and ALT the
// collating weights. A key type outside 0..15 compares equal.
//
// compare_records orders two records by the keys of the settings' key
// table: the first key that differs decides, a descending key reversing its
// field result; records equal in every key are `equal`. Fields are found
// with locate_field. A positioned I, W, SP or DP field (position 1 or
// more) is read as wide as its type reads it, from the field's first byte
// on: a shorter field takes in the record's following bytes, and what lies
// behind the record's end reads as 0 (record_read_width, widen_field;
// conditions read their positioned fields the same way). Neither function
// allocates or keeps state.
#pragma once

#include <cstdint>

#include "engine/core/limits.h"
#include "engine/core/settings.h"

namespace engine {

enum field_result : uint8_t { kFieldEqual = 0, kFieldGreater = 1, kFieldLess = 2 };
enum class record_order : int8_t { before = -1, equal = 0, after = 1 };

uint8_t compare_field(const run_settings& settings, key_type_index key_type, const uint8_t* a,
                      uint16_t a_length, const uint8_t* b, uint16_t b_length);

// The bytes a positioned field of `length` bytes at `position` is read as
// by its type: I and W 2 for a 2-byte field, else 4; SP 4; DP 8. 0 for
// every other type, for #n fields (length 0) and for position 0, which
// compare the located field as it is.
inline uint16_t record_read_width(key_type_index type, uint16_t position, uint16_t length) {
  if (length == 0 || position == 0) return 0;
  switch (type) {
    case kI:
    case kW: return length == 2 ? 2 : 4;
    case kSP: return 4;
    case kDP: return 8;
    default: return 0;
  }
}

// Copies `width` (at most 8) bytes from field on into out: the record's
// bytes up to record_end, zeros behind it.
inline void widen_field(const uint8_t* field, const uint8_t* record_end, uint16_t width, uint8_t* out) {
  const auto left = static_cast<size_t>(record_end > field ? record_end - field : 0);
  const size_t take = left < width ? left : width;
  for (size_t k = 0; k < take; ++k) out[k] = field[k];
  for (size_t k = take; k < width; ++k) out[k] = 0;
}

// The key table prepared for the many comparisons of one sort or merge.
// A positioned key in a file type whose position 1 is the record's first
// byte lies at the same offset in every record that holds it whole; such a
// key is compared where it lies, and a C key (outside TAB files, which
// have no such positions) by its bytes alone. Every other case goes
// through locate_field and compare_field. The answers are those of the
// plain key-by-key rule.
struct key_plan {
  struct prepared_key {
    uint16_t offset = 0;  // position - 1
    uint16_t length = 0;
    uint32_t end = 0;         // offset + length
    bool bytes_only = false;  // a C key positioned from the record's first byte
    bool descending = false;
  };
  explicit key_plan(const run_settings& settings);
  uint16_t count = 0;
  prepared_key keys[kMaxKeys] = {};
};

record_order compare_records(const run_settings& settings, const uint8_t* a, uint16_t a_length,
                             const uint8_t* b, uint16_t b_length);

// The comparison routine of each key type, one per entry of the table that
// compare_field dispatches through. Same contract as compare_field.
namespace key_compare {

using routine = uint8_t (*)(const run_settings& settings, const uint8_t* a, uint16_t a_length,
                            const uint8_t* b, uint16_t b_length);

// Unsigned byte comparison of n bytes at a and b: negative, 0 or positive
// as a is less than, equal to or greater than b. Reads exactly the n bytes
// of each operand, eight (then four, two, one) at a time, as big-endian
// words so that the first differing byte decides.
inline int compare_bytes(const uint8_t* a, const uint8_t* b, uint32_t n) {
  uint32_t k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t x, y;
    __builtin_memcpy(&x, a + k, 8);
    __builtin_memcpy(&y, b + k, 8);
    if (x != y) return __builtin_bswap64(x) > __builtin_bswap64(y) ? 1 : -1;
  }
  if (k + 4 <= n) {
    uint32_t x, y;
    __builtin_memcpy(&x, a + k, 4);
    __builtin_memcpy(&y, b + k, 4);
    if (x != y) return __builtin_bswap32(x) > __builtin_bswap32(y) ? 1 : -1;
    k += 4;
  }
  for (; k < n; ++k)
    if (a[k] != b[k]) return a[k] > b[k] ? 1 : -1;
  return 0;
}

// C outside TAB files: unsigned bytes over the common length, then the
// longer field is greater.
inline uint8_t compare_characters(const uint8_t* a, uint16_t a_length, const uint8_t* b, uint16_t b_length) {
  const uint16_t common = a_length < b_length ? a_length : b_length;
  const int r = compare_bytes(a, b, common);
  if (r != 0) return r > 0 ? kFieldGreater : kFieldLess;
  if (a_length == b_length) return kFieldEqual;
  return a_length > b_length ? kFieldGreater : kFieldLess;
}

// Character types (compare_text.cpp).
uint8_t compare_alp(const run_settings&, const uint8_t*, uint16_t, const uint8_t*, uint16_t);
uint8_t compare_alt(const run_settings&, const uint8_t*, uint16_t, const uint8_t*, uint16_t);
uint8_t compare_c(const run_settings&, const uint8_t*, uint16_t, const uint8_t*, uint16_t);
uint8_t compare_n(const run_settings&, const uint8_t*, uint16_t, const uint8_t*, uint16_t);

// N's work buffer of 2 * width characters (width 1 to 25) for one field,
// as compare_n lays it out; true when the number is negative.
bool numeric_buffer(const run_settings& settings, const uint8_t* field, uint16_t length, int width,
                    uint8_t* buffer);

// Types with a byte layout of their own (compare_layout.cpp).
uint8_t compare_bin(const run_settings&, const uint8_t*, uint16_t, const uint8_t*, uint16_t);
uint8_t compare_br6(const run_settings&, const uint8_t*, uint16_t, const uint8_t*, uint16_t);
uint8_t compare_br1(const run_settings&, const uint8_t*, uint16_t, const uint8_t*, uint16_t);
uint8_t compare_dp(const run_settings&, const uint8_t*, uint16_t, const uint8_t*, uint16_t);
uint8_t compare_dfp(const run_settings&, const uint8_t*, uint16_t, const uint8_t*, uint16_t);
uint8_t compare_e(const run_settings&, const uint8_t*, uint16_t, const uint8_t*, uint16_t);
uint8_t compare_i(const run_settings&, const uint8_t*, uint16_t, const uint8_t*, uint16_t);
uint8_t compare_p(const run_settings&, const uint8_t*, uint16_t, const uint8_t*, uint16_t);
uint8_t compare_sp(const run_settings&, const uint8_t*, uint16_t, const uint8_t*, uint16_t);
uint8_t compare_t(const run_settings&, const uint8_t*, uint16_t, const uint8_t*, uint16_t);
uint8_t compare_w(const run_settings&, const uint8_t*, uint16_t, const uint8_t*, uint16_t);
uint8_t compare_z(const run_settings&, const uint8_t*, uint16_t, const uint8_t*, uint16_t);

}  // namespace key_compare

// Key k of a and b located and compared by its type, the key's direction
// not yet applied (compare.cpp).
uint8_t compare_located_key(const run_settings& settings, uint16_t k, const uint8_t* a, uint16_t a_length,
                            const uint8_t* b, uint16_t b_length);

inline record_order compare_prepared(const run_settings& settings, const key_plan& plan, const uint8_t* a,
                                     uint16_t a_length, const uint8_t* b, uint16_t b_length) {
  for (uint16_t k = 0; k < plan.count; ++k) {
    const key_plan::prepared_key& key = plan.keys[k];
    int r;
    if (key.bytes_only && key.end <= a_length && key.end <= b_length) {
      r = key_compare::compare_bytes(a + key.offset, b + key.offset, key.length);
    } else {
      const uint8_t field = compare_located_key(settings, k, a, a_length, b, b_length);
      r = field == kFieldEqual ? 0 : (field == kFieldGreater ? 1 : -1);
    }
    if (r != 0) return (r > 0) != key.descending ? record_order::after : record_order::before;
  }
  return record_order::equal;
}

}  // namespace engine
