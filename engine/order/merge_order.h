// merge_order: the one order in which every merge of sorted runs hands
// on its records.
//
// Runs (sources, strings) are numbered in pass order: run k holds passes
// that come before those of run k + 1. A record comes first when its keys
// come first (compare_records); among records whose keys compare equal,
// the one of the later run; within one run, the one of lower rank (its
// place in the run). For a comparison that is a strict weak order
// (weak_order.h) this is a strict total order on the records of all runs,
// so a merge has one result however it is cut into parts or trees: the
// result the cascade of work files writes. The loser trees of the
// total-order merge and of the cascade, and the cut points of the merge
// in parts, all decide here.
#pragma once

#include <cassert>
#include <cstdint>

#include "engine/records/compare.h"

namespace engine {

// A record's place among the runs of a merge.
struct merge_place {
  uint32_t run = 0;
  uint32_t rank = 0;
};

// True when the record at a comes before the record at b, whose keys
// compare as `keys` (a's against b's). Two places are never the same.
inline bool merges_first(record_order keys, merge_place a, merge_place b) {
  assert(a.run != b.run || a.rank != b.rank);
  if (keys != record_order::equal) return keys == record_order::before;
  if (a.run != b.run) return a.run > b.run;
  return a.rank < b.rank;
}

// The same for records of two different runs, whose ranks do not matter.
inline bool merges_first(record_order keys, uint32_t run_a, uint32_t run_b) {
  assert(run_a != run_b);
  return merges_first(keys, merge_place{run_a, 0}, merge_place{run_b, 0});
}

// The keys of b against a, from those of a against b.
inline record_order reversed(record_order keys) { return static_cast<record_order>(-static_cast<int>(keys)); }

}  // namespace engine
