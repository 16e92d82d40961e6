// run_memory: the large blocks that hold the kept runs of passes.
//
// Runs are handed out front to back from blocks of block_size bytes (a
// run larger than that gets a block of its own size); each block counts
// the runs that live in it. A block whose runs have all gone (to a
// temporary file, or to the cascade) is used again from its start, so
// that the memory of a run that goes to a file serves the next passes.
// The blocks count against the run's memory budget for as long as they
// live; they are mapped on their own, for huge pages where the system
// offers them (large_block.h). The schedule's thread alone calls it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/order/memory_budget.h"
#include "platform/large_block.h"

namespace engine {

class run_memory {
 public:
  // The block of a run that has memory of its own (a merged run).
  static constexpr size_t kOwnMemory = SIZE_MAX;

  run_memory(size_t block_size, memory_budget& budget) : block_size_(block_size), budget_(budget) {}

  // Room for a run of `bytes` bytes; block receives the index of its block.
  // Null when a new block is needed that does not fit the budget, unless
  // may_grow (no run in memory to spill).
  uint8_t* allocate(size_t bytes, size_t& block, bool may_grow);
  // A run of the block is gone.
  void release(size_t block);
  // Every run is gone: every block serves again from its start.
  void reuse_all();
  // The blocks without runs go back to the system (and their bytes to
  // the budget), for when no more passes come or the runs have moved
  // elsewhere; their numbers stay unused, and later runs get new blocks.
  void free_empty();

 private:
  struct block_of_runs {
    dos::large_block bytes;
    size_t size = 0;
    size_t used = 0;
    size_t live = 0;  // runs in it
  };
  size_t block_size_;
  memory_budget& budget_;
  std::vector<block_of_runs> blocks_;
  size_t in_use_ = 0;
};

}  // namespace engine
