// merge_relay: a merge made on a worker whose records the run's thread
// takes in order, in blocks (the final merge of temporary files, whose
// output only the run's thread may write).
//
// The worker merges its sources (runs in memory, temporary files read
// through their channels) into blocks of whole records of one form and
// hands each full block over; the run's thread takes the blocks in turn
// (take()), hands every record to its sink and gives the block back for
// the worker to fill again. A fixed set of blocks goes round, so the
// worker is at most that far ahead. When the sink stops (the output
// failed), the run's thread tells the worker to stop and waits until it
// has. A failure of a source comes back as its code (failure()), for the
// run's status, once the worker is done.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/core/settings.h"
#include "engine/order/run_source.h"
#include "engine/records/compare.h"

namespace engine {

class merge_relay {
 public:
  // blocks of block_size bytes (each larger than the largest record).
  merge_relay(size_t blocks, size_t block_size, uint16_t prefix);
  merge_relay(const merge_relay&) = delete;
  merge_relay& operator=(const merge_relay&) = delete;

  // On the worker: merges the sources into the blocks, to the end or
  // until the run's thread stops it; then marks the relay done.
  void merge(const run_settings& settings, const key_plan& plan, std::vector<run_source>& sources);

  // On the run's thread: every record to sink, in order, until the merge
  // is over (true) or the sink answers false (false, after the worker has
  // stopped). A source's failure ends the merge too: see failure().
  bool take(const std::function<bool(const uint8_t*)>& sink);
  // The code of the source that failed, 0 for none; meaningful once
  // take() has returned.
  uint16_t failure() const { return failure_; }

 private:
  struct block {
    std::vector<uint8_t> bytes;
    size_t used = 0;
  };
  // The worker's side: the next empty block, or false when stopped.
  bool next_empty(block& b);
  void hand_over(block& b);
  void finish(uint16_t failure);

  const uint16_t prefix_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<block> empty_;
  std::deque<block> full_;  // in the merge's order
  bool done_ = false;       // the worker has finished
  bool stop_ = false;       // the run's thread wants no more
  uint16_t failure_ = 0;
};

}  // namespace engine
