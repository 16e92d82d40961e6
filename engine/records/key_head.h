// key_head: the leading keys of a record as a few words that order like
// the record, for the merges of runs by the total order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/limits.h"
#include "engine/core/settings.h"
#include "engine/records/key_prefix.h"

namespace engine {

// The leading keys of a record as 24 bytes that order like the record
// wherever two of them differ: its normalised key prefix (key_prefix.h).
// Two records whose heads are equal still need compare_records unless the
// head is complete.
class key_head_plan {
 public:
  explicit key_head_plan(const run_settings& settings) : prefix_(settings) {}
  static constexpr size_t kWords = 3;
  bool usable() const { return prefix_.usable(); }
  // The head holds every key: records with equal heads compare equal.
  bool complete() const { return prefix_.complete(kWords); }
  // The head of a record; false when the record does not hold the keys.
  bool head(const uint8_t* record, uint16_t length, uint64_t* words) const {
    return prefix_.encode(record, length, words, kWords);
  }

 private:
  key_prefix_plan prefix_;
};

}  // namespace engine
