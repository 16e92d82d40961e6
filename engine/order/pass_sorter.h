// pass_sorter: the passes handed to the worker threads and the tasks
// there.
//
// sort() hands the block of the sort area that holds the pass to a worker
// (area_blocks.h; the fill goes on in another block of the same layout),
// which sorts its descriptors in place by sort_descriptors while the fill
// reads the next pass and lays the sorted records down as a kept run, in
// the very bytes a work file would hold. With no threads the pass is
// sorted where it is. merge() merges runs, once they are sorted, into one
// run on a worker. A task marks its run sorted under the sorter's lock
// when it is done, and says there whether it ran out of memory: its
// result, which the schedule reads through sorted() and failed(). At most
// 2 x threads + 1 passes are on their way at a time; while all of them
// are, sort() sorts waiting passes on the caller's thread rather than
// wait for a worker to take them. Merges are long tasks that only the
// workers run (worker_pool.h): the run's own thread goes back to the
// fill as soon as a slot is free; at most two merges are on their way,
// beyond that merge() waits as sort() does. A merge reads its runs to the end and
// keeps their memory: their blocks serve later passes once the merge is
// done, rather than being given back to the system and touched anew.
// With no threads every
// task runs at once on the caller's thread. restore_area() puts the sort
// area back into its own block once every task is done.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <vector>

#include "engine/core/descriptor.h"
#include "engine/core/settings.h"
#include "engine/core/sort_area.h"
#include "engine/order/area_blocks.h"
#include "engine/order/kept_run.h"
#include "engine/order/worker_pool.h"
#include "engine/records/compare.h"

namespace engine {

class pass_sorter {
 public:
  // The blocks the passes are handed off in come from pool, which
  // outlives the sorter.
  pass_sorter(const run_settings& settings, const key_plan& plan, sort_area& area, dos::block_pool& pool,
              unsigned threads);
  ~pass_sorter() { stop(); }
  pass_sorter(const pass_sorter&) = delete;
  pass_sorter& operator=(const pass_sorter&) = delete;

  // Sorts the pass in the sort area into run (its bytes and size set).
  void sort(const pass_records& pass, const std::shared_ptr<kept_run>& run);
  // Merges runs into result (its bytes and size set) once they are sorted;
  // records is at most the number of their records.
  void merge(std::vector<std::shared_ptr<kept_run>> runs, const std::shared_ptr<kept_run>& result,
             uint32_t records);

  // True when the run's task is done.
  bool sorted(const kept_run& run);
  // True when the run's task is done and ran out of memory.
  bool failed(const kept_run& run);
  // Waits until the run's task is done.
  void wait_sorted(const kept_run& run);
  // Waits until every task is done.
  void wait() { pool_->wait(); }
  // The threads go, after every task given to them.
  void stop() { pool_.reset(); }
  // Waits until every task is done and puts the sort area back into its
  // own block, with the pass it holds.
  void restore_area() {
    wait();
    blocks_.restore();
  }

  unsigned threads() const { return pool_->threads(); }
  worker_pool& pool() { return *pool_; }

 private:
  void mark_done(kept_run& run, bool out_of_memory);

  const run_settings& settings_;
  const key_plan& plan_;
  // A task marks its run sorted under this lock.
  std::mutex sorted_mutex_;
  std::condition_variable sorted_cv_;
  area_blocks blocks_;  // outlives the threads
  std::unique_ptr<worker_pool> pool_;
  std::unique_ptr<std::counting_semaphore<1024>> slots_;        // passes in flight to the workers
  std::unique_ptr<std::counting_semaphore<1024>> merge_slots_;  // merges in flight
};

}  // namespace engine
