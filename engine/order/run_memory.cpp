/*
 * Space for runs is carved off blocks by advancing an offset, with the search going round the
 * blocks from the one that served last. A block rewinds only once its live count is zero, so each
 * run's index must come back through release unless reuse_all clears the counts.
 */
#include "engine/order/run_memory.h"

#include <algorithm>
#include <cassert>
#include <new>

namespace engine {

uint8_t* run_memory::allocate(size_t bytes, size_t& block, bool may_grow) {
  for (size_t tried = 0; tried <= blocks_.size() && !blocks_.empty(); ++tried) {
    block_of_runs& b = blocks_[in_use_];
    if (b.live == 0) b.used = 0;
    // used never exceeds size, so the subtraction cannot wrap; a freed entry has size 0 and turns
    // down any nonzero request.
    if (b.size - b.used >= bytes) {
      uint8_t* p = b.bytes.get() + b.used;
      b.used += bytes;
      ++b.live;
      block = in_use_;
      return p;
    }
    in_use_ = (in_use_ + 1) % blocks_.size();
  }
  // No block has room: the empty ones go back to the pool first.
  free_empty();
  const size_t size =
      bytes <= block_size_ ? block_size_ : dos::block_pool::blocks_for(bytes) * dos::block_pool::kBlock;
  if (!may_grow && !budget_.try_take(size)) return nullptr;
  if (may_grow) budget_.take(size);
  block_of_runs b;
  try {
    b.bytes = dos::pool_span(pool_, size);
  } catch (const std::bad_alloc&) {
    // The budget was charged before the allocation, so a failure must undo it.
    budget_.give_back(size);
    throw;
  }
  b.size = size;
  b.used = bytes;
  b.live = 1;
  // The entry of a block given back serves again (no run names it).
  const auto unused =
      std::find_if(blocks_.begin(), blocks_.end(), [](const block_of_runs& e) { return e.size == 0; });
  // With three entries all in use this gives 3, the index push_back then fills.
  in_use_ = static_cast<size_t>(unused - blocks_.begin());
  if (unused == blocks_.end()) blocks_.push_back(std::move(b));
  else *unused = std::move(b);
  block = in_use_;
  return blocks_[in_use_].bytes.get();
}

void run_memory::release(size_t block) {
  assert(block < blocks_.size() && blocks_[block].live > 0);
  --blocks_[block].live;
}

void run_memory::reuse_all() {
  for (block_of_runs& b : blocks_) {
    b.used = 0;
    b.live = 0;
  }
  in_use_ = 0;
}

void run_memory::free_empty() {
  for (block_of_runs& b : blocks_) {
    if (b.live != 0 || b.size == 0) continue;
    b.bytes.reset();
    budget_.give_back(b.size);
    // The entry stays in the vector, since erasing it would shift the indexes live runs hold.
    b.size = 0;
    b.used = 0;
  }
}

}  // namespace engine
