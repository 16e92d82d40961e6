// kept_passes: the merge of sorted passes by the run's total order, for
// runs whose comparison is a strict weak order (weak_order.h).
//
// The fill, the selection and the exact quicksort of every pass stay what
// they are; what changes is where a sorted pass goes. Instead of the next
// work file it becomes a kept run: the pass's chunks and descriptors are
// copied out of the sort area, the copy is sorted by sort_descriptors on a
// worker thread while the fill reads the next pass, and the sorted records
// are laid down in the work-file form (the very bytes the work file would
// have held). Runs stay in memory while they fit the real-memory budget;
// beyond it they go to temporary files (spill_files.h): the runs kept so
// far are merged into one file, and every `fan_in` files of one size class
// are merged into one of the next, so that each record is written about
// log_fan_in(n / budget) times. At the end one merge of everything feeds
// the output file (in parts on the worker threads when everything is in
// memory). Meanwhile, the passes of each stretch that the cascade would
// merge into its string 1 (the first 30, then every 29) are merged in
// memory on a worker as soon as the stretch is complete, so that the final
// merge meets a few long runs instead of thousands of short ones. Every merge follows the order of
// run_merge.h: keys, then the later pass first, then the order within the pass; that is the order of the
// cascade of work files, so the output is the cascade's byte for byte.
//
// What the cascade would show beside its output is kept too:
// records_written counts the records of every kept pass, as the work files
// would, and starts from 0 for the final merge. The cascade fails where a
// record does not fit its buffers: 306 when a pass is written to a work
// file (the record and its prefix longer than the output buffer) and 246
// in a merge (longer than a merge block of 30 strings, or of the strings
// of the final merge). Before it comes to that, the run is handed over to
// the cascade: the work files it would have at that point are written
// from the kept runs (string 1 the merge of the passes of its intermediate
// merges, then one file per pass behind them; groups of passes in
// temporary files therefore never reach behind the last point at which the
// cascade merged), and the cascade goes on from there and fails as it
// would have.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <vector>

#include "engine/core/descriptor.h"
#include "engine/core/run_status.h"
#include "engine/core/settings.h"
#include "engine/core/sort_area.h"
#include "engine/order/compare.h"
#include "engine/order/run_merge.h"
#include "engine/order/spill_files.h"
#include "engine/order/worker_pool.h"
#include "engine/output/destination.h"
#include "engine/run_context.h"
#include "engine/work_files.h"

namespace engine {

// True when the run merges its passes by the total order: the option asks
// for it, the run sorts, its comparison is a weak order and it has no PAUS
// (whose prompt comes with the cascade's final merge).
bool merges_by_total_order(const run_options& options, const run_settings& settings);

class kept_passes {
 public:
  kept_passes(const run_context& run, const run_settings& settings, const sort_area& area, work_claim& claim,
              run_status& status);
  ~kept_passes();
  kept_passes(const kept_passes&) = delete;
  kept_passes& operator=(const kept_passes&) = delete;

  // No pass kept yet: a pass that holds the whole input goes straight to
  // the output file, as in the cascade.
  bool empty() const { return passes_ == 0; }

  enum class outcome : uint8_t {
    kept,          // the pass is kept (a pass without records is dropped)
    cascade_now,   // handed over: the cascade writes this pass and goes on
    cascade_next,  // handed over behind this pass: the cascade goes on with the next
    failed,        // status set
  };
  // Takes the pass in the sort area, filled and selected but not sorted.
  outcome keep(const pass_records& pass, bool input_exhausted, work_file_set& work, destination& out,
               bool input_ended_with_marker);

  // The final merge into the output file (or, handed over, the cascade's).
  bool final_merge(destination& out, bool input_ended_with_marker, work_file_set& work);

 private:
  // A group of consecutive passes [first_pass, end_pass): one pass in
  // memory, or one or more passes merged into a temporary file.
  struct group {
    uint32_t first_pass = 0;
    uint32_t end_pass = 0;
    std::shared_ptr<kept_run> run;  // in memory
    bool in_file = false;
    spill_files::id file = 0;
    uint32_t level = 0;  // size class of a file
    size_t slab = 0;     // the block that holds a run in memory
    // The blocks of the runs merged into this one on the pool, given back
    // once the merge is done.
    std::vector<size_t> merged_slabs;
  };

  uint32_t merge_block_size(uint32_t strings) const;
  void dispatch(const pass_records& pass, uint32_t extent, size_t run_bytes,
                const std::shared_ptr<kept_run>& run);
  bool spill();
  bool consolidate();
  bool merge_groups_to_file(size_t from, size_t to, group& result);
  bool open_sources(size_t from, size_t to, std::vector<run_source>& sources);
  bool release_groups(size_t from, size_t to);
  bool merge_groups(size_t from, size_t to, const std::function<bool(const uint8_t*)>& sink);
  bool hand_over(work_file_set& work);
  void merge_segment_in_memory(uint32_t first_pass);
  void collect_merged_slabs();
  void give_back_merged(group& g);
  bool write_work_file(const file_name& name, size_t from, size_t to);

  const run_context& run_;
  const run_settings& settings_;
  const sort_area& area_;
  run_status& status_;
  const key_plan plan_;
  spill_files files_;
  // Set by a task on the pool that ran out of memory; the run then fails
  // with 255 before it writes its output.
  std::atomic<bool> out_of_memory_{false};
  std::vector<group> groups_;
  uint32_t passes_ = 0;       // passes kept (with records)
  uint64_t memory_used_ = 0;  // bytes of the runs in memory
  uint16_t longest_ = 0;      // longest record kept
  // The cascade's count of strings and the passes merged into its string 1.
  uint16_t strings_ = 0;
  uint32_t merged_passes_ = 0;
  uint64_t budget_;
  uint32_t fan_in_;
  // Copies of passes on their way to the workers: buffers of the size of
  // the chunks and the descriptor table, reused from pass to pass.
  uint8_t* allocate_run(size_t bytes, size_t& slab_index);
  void reuse_slabs();
  bool sorted(const group& g);
  // False, with 255 when a task ran out of memory.
  bool fail_if_out_of_memory();
  struct slab {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    size_t used = 0;
    size_t live = 0;  // runs in it
  };
  // A worker marks a run sorted under this lock.
  std::mutex sorted_mutex_;
  std::condition_variable sorted_cv_;
  std::vector<slab> slabs_;
  size_t slab_in_use_ = 0;
  static constexpr size_t kOwnMemory = SIZE_MAX;  // group::slab of a run with memory of its own
  // Runs let go of while the threads live; freed behind them.
  std::vector<std::shared_ptr<kept_run>> retired_;
  std::unique_ptr<uint8_t[]> take_image();
  void give_back(std::unique_ptr<uint8_t[]> image);
  std::mutex images_mutex_;
  std::vector<std::unique_ptr<uint8_t[]>> images_;
  std::unique_ptr<worker_pool> pool_;
  std::unique_ptr<std::counting_semaphore<1024>> slots_;  // passes in flight to the workers
};

}  // namespace engine
