#include "engine/order/area_blocks.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace engine {

uint8_t* area_blocks::hand_off() {
  uint8_t* const filled = area_.base;
  uint8_t* next = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!free_.empty()) {
      next = free_.back();
      free_.pop_back();
    }
  }
  if (next == nullptr) {
    // A span of the pool for the blocks expected (as many as fit into its
    // whole blocks), one behind the other at multiples of 64 bytes; all
    // but the first go to the free list, the lowest on top, so that the
    // blocks in use lie together and the pages of the others are touched
    // only when they are needed.
    const size_t stride = (area_.bytes() + 63) / 64 * 64;
    made_.emplace_back(pool_, stride * expected_);
    const size_t fit = std::max<size_t>(1, made_.back().capacity() / stride);
    next = made_.back().get();
    // Room for every block on the free list, made here on the run's own
    // thread: give_back(), on a worker, then never allocates (a failed
    // allocation there could not be answered).
    std::lock_guard<std::mutex> lock(mutex_);
    areas_ += fit;
    free_.reserve(areas_);
    for (size_t k = fit - 1; k >= 1; --k) free_.push_back(next + k * stride);
  }
  area_.base = next;
  return filled;
}

void area_blocks::give_back(uint8_t* block) {
  std::lock_guard<std::mutex> lock(mutex_);
  assert(free_.size() < free_.capacity());  // reserved by hand_off
  free_.push_back(block);
}

void area_blocks::restore() {
  std::lock_guard<std::mutex> lock(mutex_);
  assert(free_.size() == areas_);  // every block but the current one is back
  if (area_.base != home_) {
    const auto at = static_cast<size_t>(area_.chunk_start(0) - area_.base);
    std::memcpy(home_ + at, area_.base + at, area_.bytes() - at);
  }
  // No pass is handed off any more: the blocks go back to the pool (a
  // later hand_off() would make new ones).
  free_.clear();
  made_.clear();
  areas_ = 0;
  area_.base = home_;
}

}  // namespace engine
