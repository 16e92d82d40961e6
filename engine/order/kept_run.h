// kept_run: a sorted run of records kept in memory, and the forms its
// records take.
//
// A run holds records one behind the other, sorted by the run's total
// order, in one of two forms (its prefix): the work-file form (length n,
// record_rrn, record_rba, the n bytes), or the short form (length n, the
// n bytes) for a run that needs no record numbers or byte addresses in
// its output. A run in the short form keeps the numbers its work file
// would hold in `slots` (one entry per pass it holds, slot_numbers.h) and,
// when it holds more than one pass, for every record the entry of its
// pass in `origins`; work_form.h lays it down in the work-file form again
// from those. A worker lays a run down (pass_sorter.h) and marks it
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
#include "engine/order/slot_numbers.h"
#include "platform/block_pool.h"

namespace engine {

inline uint16_t work_record_length(const uint8_t* record) { return load_le16(record); }
inline size_t work_record_size(const uint8_t* record) {
  return kWorkRecordPrefix + static_cast<size_t>(load_le16(record));
}
// The size of a record whose prefix (kWorkRecordPrefix or
// kShortRecordPrefix) begins with its length.
inline size_t record_size(const uint8_t* record, uint16_t prefix) {
  return prefix + static_cast<size_t>(load_le16(record));
}

// One sorted run kept in memory. Its bytes are its own (owned, or a span
// of the run's block pool for a run of the schedule's own merges) or
// belong to whoever handed them out (run_memory.h).
struct kept_run {
  static constexpr uint32_t kMarkEvery = 16;
  bool sorted = false;         // the worker has laid the records down
  bool out_of_memory = false;  // the worker could not (set with sorted)
  memory_hold hold;            // the budget's bytes of owned or span, given back when they are freed
  std::unique_ptr<uint8_t[]> owned;
  dos::pool_span span;
  uint8_t* bytes = nullptr;
  size_t size = 0;  // bytes of records
  uint32_t records = 0;
  uint16_t prefix = kWorkRecordPrefix;  // the records' form
  std::vector<uint32_t> marks;          // offset of record 0, 16, 32, ...
  std::vector<slot_numbers> slots;      // short form: the numbers of each pass it holds
  std::vector<uint8_t> origins;         // ... and with more than one, each record's entry there

  // The laid-down run: its records fill size bytes, with one mark for
  // every kMarkEvery records.
  bool well_formed() const {
    const bool numbers =
        prefix == kWorkRecordPrefix || (slots.size() == 1 ? origins.empty() : origins.size() == records);
    return marks.size() == (records + kMarkEvery - 1) / kMarkEvery && (records == 0) == (size == 0) &&
           numbers;
  }
  const uint8_t* begin() const { return bytes; }
  const uint8_t* end() const { return bytes + size; }
};

}  // namespace engine
