// parallel_merge: the merge of runs kept in memory, cut into parts by key
// ranges that threads merge at the same time, handed on in order.
//
// The cut points are records of the runs themselves (a sample of them,
// sorted by the merge order, taken at even steps). A part is, for every
// run, the records that come at or behind one cut point and before the
// next under the merge order of merge_order.h; finding them is a binary
// search per run, because every run is sorted by that order. So the parts
// put one behind the other are exactly the merge of all runs, whatever
// their number. Each part is merged on the pool into a block of its own,
// and the caller's thread hands the blocks on in part order while the
// pool merges the parts behind them; the blocks are used again for later
// parts. With a pool of no threads it is the plain merge (the formatted
// one into blocks of the same size on the caller's thread), or, where the
// parts are sorted by their key heads (radix_order.h), the parts one
// after the other on the caller's thread.
//
// A block holds either the part's records in the work-file form (handed
// to a sink one by one) or the bytes the output file gets for them
// (record_form.h), which the caller writes as they stand. The merge gives
// no memory back while it runs: the blocks of parts handed on serve the
// next parts, and the runs go when their owner frees them. While the part
// to hand on is not ready, the caller's thread merges waiting parts
// itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/settings.h"
#include "engine/order/loser_tree.h"
#include "engine/order/memory_budget.h"
#include "engine/order/worker_pool.h"
#include "engine/output/record_form.h"
#include "engine/records/compare.h"
#include "platform/block_pool.h"

namespace engine {

// How a merge of kept runs ended.
enum class kept_merge_end : uint8_t {
  done,
  sink_stopped,   // the sink (or the writer) answered false
  out_of_memory,  // a part could not get its memory (its task said so)
};

// Merges the runs (in pass order) into sink, which takes each work record
// and answers false to stop. The blocks of the parts are spans of
// `blocks`; those waiting to be handed on take their bytes from memory:
// the next two always, the others while they fit with `overdraft` bytes
// beyond it.
kept_merge_end merge_kept_runs(const run_settings& settings, const key_plan& plan,
                               const std::vector<const kept_run*>& runs, worker_pool& pool,
                               dos::block_pool& blocks, memory_budget& memory, uint64_t overdraft,
                               const std::function<bool(const uint8_t*)>& sink);

// A part of the output: `size` bytes that are the forms of `records`
// records, in merge order. too_long: the record behind them has a form of
// more than the largest allowed bytes, and the merge ends with this part.
struct formatted_part {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  uint32_t records = 0;
  bool too_long = false;
};

// The same merge with each part formatted on the pool by `form` into the
// bytes of the output file, which write takes part by part (false to
// stop). A record whose form takes more than `largest` bytes ends the
// merge: its part is handed on up to the record before it, with too_long.
kept_merge_end merge_kept_runs_formatted(const run_settings& settings, const key_plan& plan,
                                         const std::vector<const kept_run*>& runs, worker_pool& pool,
                                         dos::block_pool& blocks, memory_budget& memory, uint64_t overdraft,
                                         const record_form& form, uint32_t largest,
                                         const std::function<bool(const formatted_part&)>& write);

// The overdraft of the blocks of parts that the allowance covers; the
// parts are cut small enough that one per thread fits it.
constexpr uint64_t kPartCopiesOverdraft = uint64_t{24} << 20;

}  // namespace engine
