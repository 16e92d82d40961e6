// merge_progress: what a merge tells the run's listener. A merge reports
// at its start, every kMergeProgressRecords records it has written and at
// its end, always from the run's own thread (never from a worker), so that
// the listener may print without a lock; a report costs a branch when
// there is no listener.
#pragma once

#include <cstdint>

#include "engine/core/run_options.h"

namespace engine {

// final_merge: the merge writes the output file. merged: the records
// written so far, of to_merge.
inline void report_merge_progress(const run_options& options, bool final_merge, uint32_t merged,
                                  uint32_t to_merge) {
  if (!options.listener) return;
  run_progress at;
  at.at = run_progress::stage::merging;
  at.final_merge = final_merge;
  at.merged = merged;
  at.to_merge = to_merge;
  options.listener->progress(at);
}

}  // namespace engine
