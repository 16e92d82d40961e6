/*
 * Passes merged records between two threads in blocks that circulate through two queues, empty_
 * and full_, under one mutex and one condition variable. merge() fills a block and take() reads it
 * outside the lock, since a block out of the queues belongs to one thread. merge() ends in
 * finish() even when stopped, because take() waits for done_.
 */
#include "engine/order/merge_relay.h"

#include <cassert>
#include <cstring>
#include <utility>

#include "engine/core/status_codes.h"
#include "engine/order/loser_tree.h"

namespace engine {

merge_relay::merge_relay(size_t blocks, size_t block_size, uint16_t prefix) : prefix_(prefix) {
  // merge() does not check the room again after changing blocks, so an empty block must fit the
  // largest record.
  assert(blocks > 0 && block_size > kWorkRecordPrefix + size_t{0xFFFF});
  for (size_t k = 0; k < blocks; ++k) empty_.push_back(block{std::vector<uint8_t>(block_size), 0});
}

bool merge_relay::next_empty(block& b) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return stop_ || !empty_.empty(); });
  if (stop_) return false;
  b = std::move(empty_.front());
  empty_.pop_front();
  b.used = 0;
  return true;
}

void merge_relay::hand_over(block& b) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    full_.push_back(std::move(b));
  }
  changed_.notify_all();
}

void merge_relay::finish(uint16_t failure) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    failure_ = failure;
    done_ = true;
  }
  changed_.notify_all();
}

void merge_relay::merge(const run_settings& settings, const key_plan& plan,
                        std::vector<run_source>& sources) {
  block b;
  if (!next_empty(b)) {
    finish(0);
    return;
  }
  bool stopped = false;
  const bool merged = merge_runs(settings, plan, sources, [&](const uint8_t* record) {
    const size_t n = record_size(record, prefix_);
    // With 100000 bytes, 99950 used and n = 60, the block is handed over and the record starts the
    // next one at 0.
    if (b.used + n > b.bytes.size()) {
      hand_over(b);
      if (!next_empty(b)) {
        // Tells a stop from a failed source, as merge_runs answers false for both.
        stopped = true;
        return false;
      }
    }
    std::memcpy(b.bytes.data() + b.used, record, n);
    b.used += n;
    return true;
  });
  if (merged && b.used > 0) hand_over(b);
  uint16_t failure = 0;
  if (!merged && !stopped) {
    failure = first_failure(sources);
    if (failure == 0) failure = status::kReadWorkBlock;
  }
  finish(failure);
}

bool merge_relay::take(const std::function<bool(const uint8_t*)>& sink) {
  for (;;) {
    block b;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return done_ || !full_.empty(); });
      // Tested instead of done_, so blocks queued before finish() still reach the sink.
      if (full_.empty()) return true;  // done, and every block taken
      b = std::move(full_.front());
      full_.pop_front();
    }
    for (size_t at = 0; at < b.used; at += record_size(b.bytes.data() + at, prefix_)) {
      if (sink(b.bytes.data() + at)) continue;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        stop_ = true;
        // Wakes a worker waiting in next_empty() for a block that will not come back.
        changed_.notify_all();
        changed_.wait(lock, [this] { return done_; });
      }
      return false;
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      empty_.push_back(std::move(b));
    }
    changed_.notify_all();
  }
}

}  // namespace engine
