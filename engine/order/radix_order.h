// radix_order: a part of the final merge put in order by sorting the key
// heads of its records, for runs whose heads hold their whole keys.
//
// The final merge in parts (parallel_merge.h) cuts the kept runs at key
// ranges; a part is, in every run, the slice of records between two cut
// points, and the parts one behind the other are the merge of all runs.
// That is a sample sort whose buckets are found by binary search in the
// sorted runs instead of record by record. Within a bucket the k-way merge
// pays about log2(k) comparisons a record, which grows with the runs
// (thousands of passes at ten million records). Where every record's
// normalised key prefix (key_prefix.h) holds its whole key, two records
// compare as their prefixes compare, bytewise, so a part can be put in
// order without a single record comparison:
//
//   1. gather: one entry per record (its prefix as three big-endian words
//      and the record's address), the runs taken from the last to the first
//      and each slice in its order. The runs are numbered in pass order and
//      every run holds its passes in the merge order already, so the entries
//      stand in the order that settles ties: later pass first, then the place
//      in the pass's quicksort.
//   2. sort: a stable MSD radix sort on the prefix bytes, one byte a level;
//      a level where every entry has the same byte moves nothing, and small
//      buckets end in a stable insertion sort on the words. A stable sort
//      keeps the entries with equal prefixes in the gathered order, so the
//      result is the merge order of merge_order.h exactly.
//
// A part in which any record does not hold its keys (a record too short
// for a field) gathers nothing and is merged as before. The entries and
// the room the sort scatters them into are a scratch the caller keeps per
// thread and reuses from part to part: 32 bytes an entry, twice, for the
// records of one part only, so the memory follows the part size (1 MB of
// records; 4 MB without threads, whose parts go one after the other into
// one output block: parallel_merge.cpp), never the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/settings.h"
#include "engine/records/key_prefix.h"

namespace engine {

// One record of a part: its prefix and where it lies.
struct head_entry {
  static constexpr size_t kWords = 3;
  uint64_t words[kWords];
  const uint8_t* record;
};

// A thread's entries, kept from part to part.
struct radix_scratch {
  std::vector<head_entry> entries;  // after order(): the records in merge order
  std::vector<head_entry> spare;    // what the sort scatters into

  // The memory they hold.
  size_t bytes() const { return (entries.capacity() + spare.capacity()) * sizeof(head_entry); }
};

// The records of one run that fall into a part, in the run's order.
struct run_slice {
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;
};

class radix_order {
 public:
  explicit radix_order(const run_settings& settings);

  // Every key is encoded and the prefix fits the entry's words: records
  // with equal prefixes compare equal.
  bool complete() const { return complete_; }

  // Sorts the records of the slices (one per run, in pass order) into
  // scratch.entries in merge order; false, with no entries, when a record
  // does not hold its keys (or the prefixes are not complete).
  bool order(const std::vector<run_slice>& slices, uint16_t prefix, radix_scratch& scratch) const;

 private:
  void sort(head_entry* x, head_entry* y, size_t n, size_t byte, bool in_x) const;

  key_prefix_plan plan_;
  bool complete_;
  size_t bytes_;  // of the prefix
};

// Whether the final merge in parts sorts its parts by their heads rather
// than merging them: complete heads (radix_order::complete) and more than
// one run. Measured against the merge on 80-byte lines at 1, 2 and 8
// threads, 10M and 20M of them, the sort took less CPU time at every
// thread count and size (about a fifth less at one and two threads) and
// no more wall time, so no rule of threads or size holds it back.
bool sorts_parts_by_heads(const radix_order& heads, size_t runs);

}  // namespace engine
