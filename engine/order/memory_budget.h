// memory_budget: the bytes a merge by the total order holds beyond the
// fixed allowance (run_options.h), counted against SORTRUN_MEMORY.
//
// Whatever allocates memory that grows with the input (the blocks that
// hold kept runs, the runs merged in memory, the read blocks of temporary
// files, the copies of merged parts) takes its bytes here before it
// allocates and gives them back after it frees, so that the bytes taken
// never exceed the limit by more than the few fixed-size overdrafts that
// the allowance covers. Taking happens on the run's own thread only;
// giving back may happen on any thread (a worker drops the last reference
// to a run), so the count is atomic. A memory_hold gives back what it
// holds when it goes.
#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <utility>

namespace engine {

class memory_budget {
 public:
  explicit memory_budget(uint64_t limit) : limit_(limit) {}
  memory_budget(const memory_budget&) = delete;
  memory_budget& operator=(const memory_budget&) = delete;

  uint64_t limit() const { return limit_; }
  uint64_t used() const { return used_.load(std::memory_order_relaxed); }
  // Bytes that may still be taken without going beyond the limit.
  uint64_t room() const {
    const uint64_t u = used();
    return u < limit_ ? limit_ - u : 0;
  }
  // Takes bytes when they fit below limit + overdraft; false otherwise.
  bool try_take(uint64_t bytes, uint64_t overdraft = 0) {
    if (used() + bytes > limit_ + overdraft) return false;
    take(bytes);
    return true;
  }
  // Takes bytes whether they fit or not (an overdraft the allowance covers).
  void take(uint64_t bytes) {
    const uint64_t now = used_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    uint64_t peak = peak_.load(std::memory_order_relaxed);
    while (now > peak && !peak_.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
  }
  void give_back(uint64_t bytes) {
    [[maybe_unused]] const uint64_t before = used_.fetch_sub(bytes, std::memory_order_relaxed);
    assert(before >= bytes);
  }
  // The most bytes taken at once so far.
  uint64_t peak() const { return peak_.load(std::memory_order_relaxed); }

 private:
  const uint64_t limit_;
  std::atomic<uint64_t> used_{0};
  std::atomic<uint64_t> peak_{0};
};

// Bytes taken from a budget, given back when the hold goes (or is reset).
class memory_hold {
 public:
  memory_hold() = default;
  memory_hold(memory_budget& budget, uint64_t bytes) : budget_(&budget), bytes_(bytes) {}
  memory_hold(memory_hold&& other) noexcept
      : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}
  memory_hold& operator=(memory_hold&& other) noexcept {
    if (this != &other) {
      reset();
      budget_ = std::exchange(other.budget_, nullptr);
      bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
  }
  ~memory_hold() { reset(); }
  void reset() {
    if (budget_ != nullptr && bytes_ > 0) budget_->give_back(bytes_);
    budget_ = nullptr;
    bytes_ = 0;
  }

 private:
  memory_budget* budget_ = nullptr;
  uint64_t bytes_ = 0;
};

}  // namespace engine
