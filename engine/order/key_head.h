// key_head: the leading keys of a record as a few words that order like
// the record, for the merges of runs by the total order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/limits.h"
#include "engine/core/settings.h"

namespace engine {

// The leading keys of a record as 16 bytes that order like the record
// wherever two of them differ: the bytes of the positioned C keys (outside
// TAB files) and ALP keys (letters folded) that come first in the key
// table, inverted for a descending key, as long as the record holds them
// whole. Two records whose heads are equal still need compare_records.
class key_head_plan {
 public:
  explicit key_head_plan(const run_settings& settings);
  static constexpr size_t kWords = 3;
  bool usable() const { return count_ > 0; }
  // The head holds every key: records with equal heads compare equal.
  bool complete() const { return complete_; }
  // The head of a record; false when the record does not hold the keys.
  bool head(const uint8_t* record, uint16_t length, uint64_t* words) const;

 private:
  struct part {
    uint16_t offset = 0;
    uint16_t length = 0;
    bool fold = false;
    bool invert = false;
  };
  part parts_[kMaxKeys];
  uint16_t count_ = 0;
  uint32_t needed_ = 0;  // record length that holds every part
  bool complete_ = false;
};

}  // namespace engine
