// Normalised key prefixes (see the header for the encodings).
//
// Every encoding turns the type's comparison into unsigned byte order:
// sign first (negative values get the lower sign byte or top bit), then
// the magnitude in the order the comparison reads it, inverted for
// negative values where the comparison reverses two negative magnitudes.
// The bytes are those compare_field reads: the field's own bytes for the
// types that take the field's length, and for I, W, SP and DP the bytes
// the record holds from the field's first byte on (zeros behind its end).
#include "engine/records/key_prefix.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/records/compare.h"
#include "engine/records/file_types.h"

namespace engine {
namespace {

constexpr int kMaxNumericWidth = 25;

// Appends bytes up to a capacity, inverted when asked; counts them all.
struct byte_sink {
  uint8_t* out;
  size_t capacity;
  size_t used = 0;
  uint8_t flip = 0;

  bool full() const { return used >= capacity; }
  void put(uint8_t b) {
    if (used < capacity) out[used] = static_cast<uint8_t>(b ^ flip);
    ++used;
  }
  // n bytes as they are (then inverted when asked), as far as they fit.
  void put_bytes(const uint8_t* p, size_t n) {
    const size_t take = used < capacity ? std::min(n, capacity - used) : 0;
    if (take != 0) {
      std::memcpy(out + used, p, take);
      if (flip)
        for (size_t k = 0; k < take; ++k) out[used + k] = static_cast<uint8_t>(out[used + k] ^ flip);
    }
    used += n;
  }
};

bool odd_bits(uint8_t half_byte) {
  return ((half_byte ^ (half_byte >> 1) ^ (half_byte >> 2) ^ (half_byte >> 3)) & 1) != 0;
}

uint8_t fold_letter(uint8_t ch) {
  return static_cast<uint8_t>(ch - 'a') < 26 ? static_cast<uint8_t>(ch & 0xDF) : ch;
}

// The bytes of one encoded key, n = its length.
size_t encoded_size(key_type_index type, uint16_t n) {
  switch (type) {
    case kN: return static_cast<size_t>(std::min<int>(n, kMaxNumericWidth));
    case kBR6:
    case kP:
    case kZ: return size_t{n} + 1;
    case kI:
    case kW: return n == 2 ? 2 : 4;
    case kSP: return 5;
    case kDP: return 9;
    default: return n;
  }
}

// A sign byte, then magnitude bytes (given in comparison order by `at`),
// inverted for a negative value.
template <typename At>
void signed_magnitude(byte_sink& sink, bool negative, size_t count, At at) {
  sink.put(negative ? 0 : 1);
  const uint8_t invert = negative ? 0xFF : 0x00;
  for (size_t k = 0; k < count && !sink.full(); ++k) sink.put(static_cast<uint8_t>(at(k) ^ invert));
}

// Sign and magnitude with the sign in the top bit of the first magnitude
// byte: top bit set when positive, everything inverted when negative.
template <typename At>
void top_bit_magnitude(byte_sink& sink, bool negative, size_t count, At at) {
  for (size_t k = 0; k < count && !sink.full(); ++k) {
    uint8_t b = at(k);
    if (k == 0) b = static_cast<uint8_t>(b & 0x7F);
    if (negative) b = static_cast<uint8_t>(k == 0 ? 0x7F - b : 0xFF - b);
    else if (k == 0) b = static_cast<uint8_t>(b | 0x80);
    sink.put(b);
  }
}

void encode_numeric_text(const run_settings& settings, byte_sink& sink, const uint8_t* f, uint16_t n) {
  const int width = std::min<int>(n, kMaxNumericWidth);
  uint8_t buffer[2 * kMaxNumericWidth];
  const bool negative = key_compare::numeric_buffer(settings, f, n, width, buffer);
  // Nibble 0: the sign; then the places around the fixed point, each a
  // character from '.' to '9' (12 values). 2 * width nibbles in all.
  const auto nibble = [&](int i) -> uint8_t {
    if (i == 0) return negative ? 0 : 1;
    const int place = i <= width ? i - 1 : i;  // buffer[width] is the point
    const auto v = static_cast<uint8_t>(buffer[place] - '.');
    return negative ? static_cast<uint8_t>(15 - v) : v;
  };
  for (int i = 0; i < 2 * width && !sink.full(); i += 2)
    sink.put(static_cast<uint8_t>(nibble(i) << 4 | nibble(i + 1)));
}

void encode_part(const run_settings& settings, byte_sink& sink, key_type_index type, const uint8_t* f,
                 uint16_t n, const uint8_t* record_end) {
  switch (type) {
    case kC: sink.put_bytes(f, n); return;
    case kALP:
      for (uint16_t k = 0; k < n && !sink.full(); ++k) sink.put(fold_letter(f[k]));
      return;
    case kALT: {
      const uint8_t* weights = settings.collating.weights;
      uint16_t put = 0;
      for (uint16_t k = 0; k < n && !sink.full(); ++k)
        if (weights[f[k]] != 0) {
          sink.put(weights[f[k]]);
          ++put;
        }
      for (; put < n && !sink.full(); ++put) sink.put(0);
      return;
    }
    case kN: encode_numeric_text(settings, sink, f, n); return;
    case kBIN:
      sink.put(static_cast<uint8_t>(f[0] ^ 0x80));
      for (uint16_t k = 1; k < n && !sink.full(); ++k) sink.put(f[k]);
      return;
    case kDFP: top_bit_magnitude(sink, (f[0] & 0x80) != 0, n, [&](size_t k) { return f[k]; }); return;
    case kE:
      top_bit_magnitude(sink, (f[n - 1] & 0x80) != 0, n, [&](size_t k) { return f[n - 1 - k]; });
      return;
    case kBR1:
      top_bit_magnitude(sink, (f[0] & 0x80) != 0, n, [&](size_t k) { return k == 0 ? f[0] : f[n - k]; });
      return;
    case kBR6:
      signed_magnitude(sink, (f[n - 1] & 0x80) != 0, n, [&](size_t k) { return k == 0 ? f[0] : f[n - k]; });
      return;
    case kP: signed_magnitude(sink, odd_bits(f[n - 1] & 0x0F), n, [&](size_t k) { return f[k]; }); return;
    case kZ:
      signed_magnitude(sink, odd_bits(static_cast<uint8_t>(f[n - 1] >> 4)), n,
                       [&](size_t k) { return f[k]; });
      return;
    case kT: signed_magnitude(sink, f[n - 1] == '-', n - 1u, [&](size_t k) { return f[k]; }); return;
    case kI:
    case kW:
    case kSP:
    case kDP: break;
  }
  // The types read as wide as they are, from the record.
  const uint16_t width = record_read_width(type, 1, n);
  uint8_t v[8];
  widen_field(f, record_end, width, v);
  switch (type) {
    case kI:
    case kW: {
      const uint8_t sign = type == kI ? 0x80 : 0x00;
      for (uint16_t k = width; k-- > 0;) sink.put(static_cast<uint8_t>(k == width - 1 ? v[k] ^ sign : v[k]));
      return;
    }
    default: {  // SP, DP: exponent in the last byte, the sign in the byte before it
      const auto sign_byte = static_cast<uint16_t>(width - 2);
      signed_magnitude(sink, (v[sign_byte] & 0x80) != 0, width, [&](size_t k) {
        const size_t at = width - 1 - k;
        return at == sign_byte ? static_cast<uint8_t>(v[at] & 0x7F) : v[at];
      });
      return;
    }
  }
}

// Bytes before position 1 in the file type, or -1 when positions do not
// count bytes at a fixed offset.
int fixed_skip(const run_settings& settings) {
  const file_type_traits& t = traits(settings.file_type);
  switch (t.positions) {
    case field_positions::from_first_byte: return 0;
    case field_positions::behind_prefix: return t.prefix_is_width ? settings.prefix_width : t.prefix_bytes;
    default: return -1;
  }
}

}  // namespace

key_prefix_plan::key_prefix_plan(const run_settings& settings) : settings_(settings) {
  const int skip = fixed_skip(settings);
  if (skip < 0) return;
  for (const key_entry& key : settings.keys) {
    if (key.length == 0 || key.position == 0) break;
    if (key.key_type >= kKeyTypeCount || (key.key_type == kC && settings.file_type == kTAB)) break;
    const uint32_t offset = static_cast<uint32_t>(key.position) - 1 + static_cast<uint32_t>(skip);
    if (offset + key.length > 0xFFFF) break;
    parts_[count_++] = {static_cast<uint16_t>(offset), key.length, key.key_type, key.descending};
    needed_ = std::max<uint32_t>(needed_, offset + key.length);
    total_ += encoded_size(key.key_type, key.length);
  }
  all_keys_ = count_ > 0 && count_ == settings.keys.size();
  // Keys that are their bytes (C): the string is the fields one behind
  // the other, with the bytes of the descending ones inverted.
  bytes_only_ = count_ > 0;
  size_t at = 0;
  for (uint16_t k = 0; k < count_; ++k) {
    bytes_only_ = bytes_only_ && parts_[k].type == kC;
    for (uint16_t b = 0; b < parts_[k].length && at < sizeof flips_; ++b, ++at)
      flips_[at] = parts_[k].descending ? 0xFF : 0x00;
  }
}

bool key_prefix_plan::encode_bytes(const uint8_t* record, uint16_t length, uint8_t* out,
                                   size_t capacity) const {
  if (length < needed_) return false;
  if (bytes_only_ && capacity <= sizeof flips_) {
    // Each byte is written once, flipped on its way (flipping the copy in
    // place reads every byte back from a store still in flight).
    size_t used = 0;
    for (uint16_t k = 0; k < count_ && used < capacity; ++k) {
      const size_t n = std::min<size_t>(parts_[k].length, capacity - used);
      const uint8_t* from = record + parts_[k].offset;
      for (size_t j = 0; j < n; ++j) out[used + j] = static_cast<uint8_t>(from[j] ^ flips_[used + j]);
      used += n;
    }
    for (; used < capacity; ++used) out[used] = flips_[used];
    return true;
  }
  byte_sink sink{out, capacity};
  for (uint16_t k = 0; k < count_ && !sink.full(); ++k) {
    const part& p = parts_[k];
    sink.flip = p.descending ? 0xFF : 0x00;
    const size_t before = sink.used;
    encode_part(settings_, sink, p.type, record + p.offset, p.length, record + length);
    assert(sink.used - before == encoded_size(p.type, p.length) || sink.full());
    (void)before;
  }
  if (sink.used < capacity) std::memset(out + sink.used, 0, capacity - sink.used);
  return true;
}

bool key_prefix_plan::encode(const uint8_t* record, uint16_t length, uint64_t* words,
                             size_t word_count) const {
  uint8_t bytes[8 * 8];
  assert(word_count <= 8);
  if (!encode_bytes(record, length, bytes, word_count * 8)) return false;
  for (size_t w = 0; w < word_count; ++w) {
    uint64_t v;
    std::memcpy(&v, bytes + w * 8, 8);
    words[w] = __builtin_bswap64(v);
  }
  return true;
}

}  // namespace engine
