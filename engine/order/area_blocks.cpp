#include "engine/order/area_blocks.h"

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
    made_.push_back(std::make_unique_for_overwrite<uint8_t[]>(area_.bytes()));
    next = made_.back().get();
    // Room for every block on the free list, made here on the run's own
    // thread: give_back(), on a worker, then never allocates (a failed
    // allocation there could not be answered).
    std::lock_guard<std::mutex> lock(mutex_);
    free_.reserve(made_.size());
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
  if (area_.base == home_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  assert(free_.size() == made_.size());  // every block but the current one is back
  const auto at = static_cast<size_t>(area_.chunk_start(0) - area_.base);
  std::memcpy(home_ + at, area_.base + at, area_.bytes() - at);
  for (uint8_t*& b : free_)
    if (b == home_) b = area_.base;
  area_.base = home_;
}

}  // namespace engine
