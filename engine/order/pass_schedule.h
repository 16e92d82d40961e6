// pass_schedule: where the sorted passes of a run go and how they are
// merged, behind one seam; the main header of engine/order.
//
// Map of engine/order. The seam (this file) has two schedules:
// cascade_schedule (every pass to the output file or a work file) with
// cascade_merge (the merge of the work files, with its own loser tree and
// the linear rule) and cascade_block_size; and total_order_schedule (the
// passes kept and merged once), made of kept_ledger (the groups kept,
// in memory or in files, and the cascade's count beside them),
// memory_budget (what it holds, against SORTRUN_MEMORY), run_memory (the
// blocks of the kept runs; they, the merged runs, the pass blocks and the
// blocks of merged parts are spans of one platform/block_pool),
// pass_sorter (the passes handed to worker_pool in the blocks of
// area_blocks, and the tasks there), spill_policy and spill_files (when
// and how kept runs go to temporary files), file_merge (a merge into a
// temporary file on a worker) and merge_relay (the final merge of
// temporary files on a worker, for the run's thread to write), hand_over (the cascade's work
// files written where the cascade takes over), block_writer, and the
// merge by the total order: kept_run (with slot_numbers and work_form for
// the short form of its records), run_source, loser_tree and
// parallel_merge (the merge in key-range parts, formatted for the output
// by output/record_form, each part sorted by radix_order where the key
// heads hold the keys whole). merge_order is the one order of every merge,
// both loser trees and the parts' cut points alike. Below them all: sort_pass (the in-memory sort of
// one pass). The record comparison, the key heads and the weak-order
// decision that both schedules use live in engine/records.
//
// Run control chooses the schedule, fills the sort area, applies the
// selection and hands every pass to the schedule (take), then ends the run
// with finish. Either
// schedule takes the parts of the run's state it works on at its
// construction and is the one place where failures below it become the
// run's status.
#pragma once

#include <memory>

#include "engine/core/descriptor.h"
#include "engine/core/run_context.h"
#include "engine/core/run_status.h"
#include "engine/core/settings.h"
#include "engine/core/sort_area.h"
#include "engine/core/work_claim.h"
#include "engine/core/work_files.h"
#include "engine/input/input_cursor.h"
#include "engine/output/destination.h"

namespace engine {

// The parts of the run's state a schedule uses; the settings, the sort
// area's layout and the input cursor it only reads (the total-order
// schedule moves the area's base between blocks of its layout).
struct schedule_parts {
  const run_context& run;
  const run_settings& settings;
  sort_area& area;
  const input_cursor& input;
  work_file_set& work;
  destination& out;
  work_claim& claim;
  run_status& status;
};

class pass_schedule {
 public:
  virtual ~pass_schedule() = default;
  // Takes the pass in the sort area, filled and selected but not sorted;
  // false (status set) when the run fails.
  virtual bool take(const pass_records& pass) = 0;
  // After the last pass: the final merge, when the schedule needs one.
  virtual bool finish() = 0;
};

}  // namespace engine
