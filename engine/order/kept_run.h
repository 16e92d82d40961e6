// kept_run: a sorted run of work-file records kept in memory, and the
// work-file record form it holds.
//
// A run holds records in the work-file form (length n, record_rrn,
// record_rba, the n bytes), one behind the other, sorted by the run's
// total order. A worker lays a run down (pass_sorter.h) and marks it
// sorted; until then only the schedule's bookkeeping touches it. Every
// kMarkEvery-th record has a mark (its offset), so that a merge in parts
// can find a rank in the run quickly (parallel_merge.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/limits.h"
#include "engine/order/memory_budget.h"
#include "platform/large_block.h"

namespace engine {

inline uint16_t work_record_length(const uint8_t* record) { return load_le16(record); }
inline size_t work_record_size(const uint8_t* record) {
  return kWorkRecordPrefix + static_cast<size_t>(load_le16(record));
}

// One sorted run kept in memory. Its bytes are its own (owned, or mapped
// for a run of the schedule's own merges) or belong to whoever handed them
// out (run_memory.h).
struct kept_run {
  static constexpr uint32_t kMarkEvery = 16;
  bool sorted = false;         // the worker has laid the records down
  bool out_of_memory = false;  // the worker could not (set with sorted)
  memory_hold hold;            // the budget's bytes of owned or mapped, given back when they are freed
  std::unique_ptr<uint8_t[]> owned;
  dos::large_block mapped;
  uint8_t* bytes = nullptr;
  size_t size = 0;  // bytes of work records
  uint32_t records = 0;
  std::vector<uint32_t> marks;  // offset of record 0, 16, 32, ...

  // The laid-down run: its records fill size bytes, with one mark for
  // every kMarkEvery records.
  bool well_formed() const {
    return marks.size() == (records + kMarkEvery - 1) / kMarkEvery && (records == 0) == (size == 0);
  }
  const uint8_t* begin() const { return bytes; }
  const uint8_t* end() const { return bytes + size; }
};

}  // namespace engine
