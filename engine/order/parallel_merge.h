// parallel_merge: the merge of runs kept in memory, cut into parts by key
// ranges that threads merge at the same time, handed on in order.
//
// The cut points are records of the runs themselves (a sample of them,
// sorted by the merge order, taken at even steps). A part is, for every
// run, the records that come at or behind one cut point and before the
// next under the merge order of loser_tree.h; finding them is a binary
// search per run, because every run is sorted by that order. So the parts
// put one behind the other are exactly the merge of all runs, whatever
// their number; each part is merged on the pool into a list of records,
// and the caller's thread hands the lists to the sink in part order. With
// a pool of no threads it is the plain merge.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/settings.h"
#include "engine/order/compare.h"
#include "engine/order/loser_tree.h"
#include "engine/order/memory_budget.h"
#include "engine/order/worker_pool.h"

namespace engine {

// How a merge of kept runs ended.
enum class kept_merge_end : uint8_t {
  done,
  sink_stopped,   // the sink answered false
  out_of_memory,  // a part could not get its memory (its task said so)
};

// Merges the runs (in pass order) into sink, which takes each work record
// and answers false to stop. The copies of the parts waiting to be handed
// on take their bytes from memory: the next two always, the others while
// they fit with `overdraft` bytes beyond it.
kept_merge_end merge_kept_runs(const run_settings& settings, const key_plan& plan,
                               const std::vector<const kept_run*>& runs, worker_pool& pool,
                               memory_budget& memory, uint64_t overdraft,
                               const std::function<bool(const uint8_t*)>& sink);

// The overdraft of the copies of parts that the allowance covers; the
// parts are cut small enough that one per thread fits it.
constexpr uint64_t kPartCopiesOverdraft = uint64_t{24} << 20;

}  // namespace engine
