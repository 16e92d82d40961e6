/*
 * Encodes a record's leading keys as three words that compare like the keys. The constructor works
 * out offsets, folding and inversion once, and head() applies them to each record.
 */
#include "engine/order/key_head.h"

#include <algorithm>
#include <cstring>

#include "engine/input/file_types.h"

namespace engine {

key_head_plan::key_head_plan(const run_settings& settings) {
  if (!positions_from_first_byte(settings.file_type)) return;
  uint32_t total = 0;
  for (const key_entry& key : settings.keys) {
    const bool character = key.key_type == kC && settings.file_type != kTAB;
    // Stops here because a later key must never outrank one that was left out.
    if (key.length == 0 || (!character && key.key_type != kALP)) break;
    parts_[count_++] = {static_cast<uint16_t>(key.position - 1), key.length, key.key_type == kALP,
                        key.descending};
    needed_ = std::max<uint32_t>(needed_, static_cast<uint32_t>(key.position) - 1 + key.length);
    total += key.length;
  }
  // Keys of 10 and 14 bytes just fill the 24; with 10 and 15 the last byte is cut off, so equal
  // words leave a tie open.
  complete_ = count_ > 0 && count_ == settings.keys.size() && total <= kWords * 8;
}

bool key_head_plan::head(const uint8_t* record, uint16_t length, uint64_t* words) const {
  if (length < needed_) return false;
  uint8_t bytes[kWords * 8] = {};
  size_t n = 0;
  for (uint16_t k = 0; k < count_ && n < sizeof bytes; ++k) {
    const part& p = parts_[k];
    const size_t take = std::min<size_t>(p.length, sizeof bytes - n);
    uint8_t* out = bytes + n;
    std::memcpy(out, record + p.offset, take);
    if (p.fold)
      for (size_t i = 0; i < take; ++i)
        if (static_cast<uint8_t>(out[i] - 'a') < 26) out[i] = static_cast<uint8_t>(out[i] & 0xDF);
    if (p.invert)
      for (size_t i = 0; i < take; ++i) out[i] = static_cast<uint8_t>(~out[i]);
    n += take;
  }
  for (size_t w = 0; w < kWords; ++w) {
    uint64_t v;
    std::memcpy(&v, bytes + w * 8, 8);
    // The first key byte must weigh most, hence the swap after a little-endian load.
    words[w] = __builtin_bswap64(v);
  }
  return true;
}

}  // namespace engine
