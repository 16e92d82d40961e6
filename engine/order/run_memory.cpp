/*
 * Space is handed out by moving an offset forward in a block, and a block's bytes are reclaimed
 * only all together, once its count of live runs is zero.
 */
#include "engine/order/run_memory.h"

#include <algorithm>
#include <cassert>

namespace engine {

uint8_t* run_memory::allocate(size_t bytes, size_t& block, bool may_grow) {
  for (size_t tried = 0; tried <= blocks_.size() && !blocks_.empty(); ++tried) {
    block_of_runs& b = blocks_[in_use_];
    // release() only lowers the count, so the offset is rewound here, when the block is next
    // tried.
    if (b.live == 0) b.used = 0;
    if (b.size - b.used >= bytes) {
      uint8_t* p = b.bytes.get() + b.used;
      b.used += bytes;
      ++b.live;
      block = in_use_;
      return p;
    }
    in_use_ = (in_use_ + 1) % blocks_.size();
  }
  block_of_runs b;
  b.size = std::max(block_size_, bytes);
  if (!may_grow && !budget_.try_take(b.size)) return nullptr;
  if (may_grow) budget_.take(b.size);
  b.bytes = dos::large_block(b.size);
  b.used = bytes;
  b.live = 1;
  blocks_.push_back(std::move(b));
  in_use_ = blocks_.size() - 1;
  block = in_use_;
  return blocks_.back().bytes.get();
}

void run_memory::release(size_t block) {
  assert(block < blocks_.size() && blocks_[block].live > 0);
  --blocks_[block].live;
}

// No release() may follow for runs handed out earlier, as their counts are already zero.
void run_memory::reuse_all() {
  for (block_of_runs& b : blocks_) {
    b.used = 0;
    b.live = 0;
  }
  in_use_ = 0;
}

void run_memory::free_empty() {
  // The entries stay, so that the blocks' numbers do not change.
  for (block_of_runs& b : blocks_) {
    // Size 0 marks an entry freed before, whose bytes must not go back to the budget twice.
    if (b.live != 0 || b.size == 0) continue;
    b.bytes.reset();
    budget_.give_back(b.size);
    b.size = 0;
    b.used = 0;
  }
}

}  // namespace engine
