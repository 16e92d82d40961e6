// total_order_schedule: the merge of sorted passes by the run's total
// order, for runs whose comparison is a strict weak order (weak_order.h).
//
// The fill, the selection and the exact quicksort of every pass stay what
// they are; what changes is where a sorted pass goes. Instead of the next
// work file it becomes a kept run, sorted on a worker thread while the
// fill reads the next pass (pass_sorter.h) and laid down in the very bytes
// the work file would have held, in the blocks of run_memory.h. Runs stay
// in memory while they fit the real-memory budget; beyond it they go to
// temporary files as spill_policy.h says. At the end one merge of
// everything feeds the output file (in parts on the worker threads when
// everything is in memory, parallel_merge.h, each part formatted there
// into the output file's bytes, record_form.h, which the run's thread
// writes in large blocks while the next parts are merged). Meanwhile, the passes of
// each stretch that the cascade would merge into its string 1 (the first
// 30, then every 29) are merged in memory on a worker as soon as the
// stretch is complete, so that the final merge meets a few long runs
// instead of thousands of short ones. Every merge follows the order of
// merge_order.h: keys, then the later pass first, then the order within
// the pass; that is the order of the cascade of work files, so the output
// is the cascade's byte for byte.
//
// What the cascade would show beside its output is kept too:
// records_written counts the records of every kept pass, as the work files
// would, and starts from 0 for the final merge. The cascade fails where a
// record does not fit its buffers: 306 when a pass is written to a work
// file (the record and its prefix longer than the output buffer) and 246
// in a merge (longer than a merge block of 30 strings, or of the strings
// of the final merge, cascade_block_size). Before it comes to that, the
// run is handed over to the cascade (hand_over.h): the work files it would
// have at that point are written from the kept runs, and the schedule
// switches to its cascade_schedule, which goes on from there and fails as
// it would have.
//
// The runs, the merges in memory, the read blocks of temporary files and
// the copies of merged parts take their bytes from the run's memory
// budget (memory_budget.h) and spill, wait or stay unmerged rather than
// go beyond it.
//
// The parts below the schedule (temporary files, run sources, the tasks
// on the workers, the hand-over) hold no status; they report failures as
// values, which fail_below turns into the run's status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/descriptor.h"
#include "engine/core/run_context.h"
#include "engine/core/run_status.h"
#include "engine/core/settings.h"
#include "engine/core/sort_area.h"
#include "engine/core/work_files.h"
#include "engine/order/cascade_schedule.h"
#include "engine/order/file_merge.h"
#include "engine/order/kept_ledger.h"
#include "engine/order/kept_run.h"
#include "engine/order/memory_budget.h"
#include "engine/order/pass_schedule.h"
#include "engine/order/pass_sorter.h"
#include "engine/order/run_memory.h"
#include "engine/order/run_source.h"
#include "engine/order/spill_files.h"
#include "engine/order/spill_policy.h"
#include "engine/output/destination.h"
#include "engine/records/compare.h"
#include "platform/block_pool.h"

namespace engine {

// True when the run merges its passes by the total order: the option asks
// for it, the run sorts, its comparison is a weak order and it has no PAUS
// (whose prompt comes with the cascade's final merge).
bool merges_by_total_order(const run_options& options, const run_settings& settings);

class total_order_schedule final : public pass_schedule {
 public:
  explicit total_order_schedule(const schedule_parts& parts);
  ~total_order_schedule() override;
  total_order_schedule(const total_order_schedule&) = delete;
  total_order_schedule& operator=(const total_order_schedule&) = delete;

  // Keeps the pass (a pass without records is dropped, as the cascade
  // writes no work file for it), or hands the run over to the cascade.
  // A pass that holds the whole input goes straight to the output file,
  // as in the cascade.
  bool take(const pass_records& pass) override;
  // The final merge into the output file (or, handed over, the cascade's).
  bool finish() override;

 private:
  using record_sink = std::function<bool(const uint8_t*)>;

  bool count_string();
  void merge_stretch_in_memory(uint32_t first_pass);
  void collect_merged_blocks();
  void give_back_merged(kept_group::in_memory& g);
  // A merge into a temporary file on a worker, not yet settled.
  struct file_merge_on_way {
    std::shared_ptr<file_merge_task> task;
    spill_files::id file = 0;        // the file it writes
    std::vector<kept_group> inputs;  // the groups it merges, released once it is settled
    bool from_memory = false;        // it reads runs in memory
    bool reads_files = false;        // it reads temporary files
  };
  bool spill();
  bool start_spills();
  bool consolidate();
  bool start_file_merge(size_t from, size_t to, uint32_t level);
  bool settle_file_merge(file_merge_on_way& m);
  bool collect_file_merges(bool wait, bool only_memory = false);
  bool memory_on_way() const;
  bool is_busy(const kept_group& g) const;
  bool merge_groups_to_file(spill_files::id file, size_t from, size_t to, uint32_t level);
  // Files are read through their channels when through_channels is set
  // (by a merge on a worker).
  void open_sources(size_t from, size_t to, std::vector<run_source>& sources, memory_hold& blocks,
                    bool through_channels = false);
  bool release_groups(size_t from, size_t to);
  bool release_group(kept_group& g);
  bool merge_groups(size_t from, size_t to, const record_sink& sink);
  bool to_work_form();
  bool hand_over();
  bool final_merge();
  void drop_file_contents();
  bool merge_into_output(uint32_t to_write);
  // True when the final merge of temporary files goes on a worker.
  bool relays_final_merge();
  bool merge_relayed(std::vector<run_source>& sources, const record_sink& sink);
  // True when the final merge goes into blocks of the output file's
  // bytes: in parts formatted on the pool, or with no threads on the run's
  // own thread.
  bool formats_in_parts() const;
  bool merge_formatted(uint32_t to_write);
  // True when a task has run out of memory.
  bool ran_out_of_memory();
  // False, with 255 and the facts of the budget.
  bool fail_on_memory();
  // The one place where the failure of a part below the schedule becomes
  // the run's status; 0 when the part that stopped keeps a failure of its
  // own with facts (the destination), taken by the overload. Always false.
  bool fail_below(uint16_t code);
  // The same for a failure that keeps its facts (the temporary files, the
  // destination).
  bool fail_below(const run_status& failure);

  const run_context& run_;
  const run_settings& settings_;
  const sort_area& area_;
  const input_cursor& input_;
  work_file_set& work_;
  destination& out_;
  work_claim& claim_;
  run_status& status_;
  // The cascade that goes on from the work files written at the hand-over
  // (and that writes a pass holding the whole input).
  cascade_schedule cascade_;
  bool handed_over_ = false;
  const key_plan plan_;
  const spill_policy policy_;
  spill_files files_;
  // The blocks of the passes in flight, the runs and the parts of merges
  // in memory, recycled until the run ends; declared before everything
  // that holds some of them.
  dos::block_pool blocks_;
  // What the runs, the merges in memory and the read blocks hold, against
  // SORTRUN_MEMORY; declared before everything that holds some of it.
  memory_budget budget_;
  // The form of the runs kept from now on (kept_run.h): the short form
  // while the output needs no record numbers and nothing has gone to a
  // file, the work-file form after that.
  uint16_t prefix_;
  run_memory memory_;
  // The groups kept, the bytes of the runs in memory, the cascade's count.
  kept_ledger ledger_;
  uint16_t longest_ = 0;  // longest record kept
  // A task that ran out of memory, seen in a run since let go of; the run
  // then fails with 255 before it writes its output.
  bool memory_failed_ = false;
  // Runs have gone to temporary files: those in memory go on ahead of need.
  bool spilled_ = false;
  // The merges into temporary files on their way, oldest first, and the
  // lock their tasks are marked done under (both outlive the threads).
  std::vector<file_merge_on_way> on_way_;
  file_merge_tracker tracker_;
  pass_sorter sorter_;
  const unsigned merges_at_once_;  // merges of files into files on the workers at once
};

}  // namespace engine
