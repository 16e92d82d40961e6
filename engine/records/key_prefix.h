// Normalised key prefixes: the leading keys of a record as a byte string
// that orders like the record, so that a sort or a merge compares words
// instead of decoding fields.
//
// Each positioned key whose field lies at a fixed offset (file types whose
// positions count bytes, from the record's first byte or behind a fixed
// prefix) is turned into a fixed number of bytes that compare, as unsigned
// bytes, exactly as compare_field compares two such fields; a descending
// key's bytes are inverted. The encodings of the keys in key-table order,
// one behind the other, order two records as compare_records does wherever
// they differ. The string stops at the first key that has no such
// encoding (a #n key, position 0, columns of TAB and PCB files, C in TAB
// files). A record too short to hold every encoded field whole gets no
// prefix; nor does any pair where one side has none: those compare by
// compare_records.
//
// encode() writes the first bytes of that string (zeros behind its end)
// as big-endian 64-bit words. Two records whose words differ are ordered
// by the words; equal words decide only when complete(): every key is
// encoded and the whole string fits.
//
// Encodings, n the key's length:
//   C, ALP   the bytes (ALP with a..z folded)                   n bytes
//   ALT      the non-zero weights in order, then zeros          n bytes
//   N        sign nibble, then the work buffer of w = min(n, 25)
//            places (its fixed point left out), one nibble a
//            character '.'..'9'; nibbles inverted when negative  w bytes
//   BIN      byte 0 with its top bit flipped, then bytes 1..n-1  n bytes
//   DFP, E   sign-and-magnitude bytes in the type's order, top
//            bit set when positive, all inverted when negative   n bytes
//   BR1      as DFP over (byte 0 without sign, bytes n-1..1)     n bytes
//   BR6, P,  a sign byte (0 negative, 1 not), then the magnitude
//   Z        bytes in the type's order, inverted when negative   n + 1
//   T        sign byte, bytes 0..n-2 inverted when negative      n bytes
//   I, W     the 2- or 4-byte value big-endian (I's sign flipped),
//            read from the record as the comparison reads it     2 or 4
//   SP, DP   sign byte, then the exponent and the fraction
//            downwards, inverted when negative                    5 or 9
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/limits.h"
#include "engine/core/settings.h"

namespace engine {

class key_prefix_plan {
 public:
  explicit key_prefix_plan(const run_settings& settings);

  // At least one key is encoded.
  bool usable() const { return count_ > 0; }
  // Records whose first `words` words are equal compare equal.
  bool complete(size_t words) const { return all_keys_ && total_ <= words * 8; }
  // Bytes of the whole string.
  size_t size() const { return total_; }

  // The first `capacity` bytes of the record's string into out (zeros
  // behind its end); false when the record does not hold the keys.
  bool encode_bytes(const uint8_t* record, uint16_t length, uint8_t* out, size_t capacity) const;
  // The same as `words` big-endian words.
  bool encode(const uint8_t* record, uint16_t length, uint64_t* words, size_t word_count) const;

 private:
  struct part {
    uint16_t offset = 0;  // of the field from the record's first byte
    uint16_t length = 0;
    key_type_index type = kC;
    bool descending = false;
  };
  const run_settings& settings_;
  part parts_[kMaxKeys];
  uint16_t count_ = 0;
  uint32_t needed_ = 0;  // record length that holds every encoded field
  size_t total_ = 0;
  bool all_keys_ = false;
  bool bytes_only_ = false;  // every encoded key is C
  uint8_t flips_[64] = {};   // then: 0xFF where the string's byte is inverted
};

// Words of the prefixes compared: negative, 0 or positive.
inline int compare_prefix_words(const uint64_t* a, const uint64_t* b, size_t words) {
  for (size_t w = 0; w < words; ++w)
    if (a[w] != b[w]) return a[w] < b[w] ? -1 : 1;
  return 0;
}

}  // namespace engine
