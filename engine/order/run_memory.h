// run_memory: the large blocks that hold the kept runs of passes.
//
// Runs are handed out front to back from blocks of block_size bytes (a
// run larger than that gets a block of whole blocks of the pool); each
// block counts the runs that live in it. A block whose runs have all gone
// (to a temporary file, into a merged run, or to the cascade) is used
// again from its start, so that the memory of a run that goes serves the
// next ones; and before a new block is made the empty ones go back to the
// pool, whose free list then serves the merged runs as well.
// The blocks count against the run's memory budget for as long as they
// live; they are spans of the run's block pool (block_pool.h), which go
// back to its free list, not to the system, when they are freed. The
// schedule's thread alone calls it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/order/memory_budget.h"
#include "platform/block_pool.h"

namespace engine {

class run_memory {
 public:
  // The block of a run that has memory of its own (a merged run, or one
  // laid down in the work-file form).
  static constexpr size_t kOwnMemory = SIZE_MAX;

  run_memory(size_t block_size, memory_budget& budget, dos::block_pool& pool)
      : block_size_(block_size), budget_(budget), pool_(pool) {}

  // Room for a run of `bytes` bytes; block receives the index of its block.
  // Null when a new block is needed that does not fit the budget, unless
  // may_grow (no run in memory to spill). The index of a block given back
  // may name a new block later.
  uint8_t* allocate(size_t bytes, size_t& block, bool may_grow);
  // A run of the block is gone.
  void release(size_t block);
  // Every run is gone: every block serves again from its start.
  void reuse_all();
  // The blocks without runs go back to the pool (and their bytes to the
  // budget), for when no more passes come or the runs have moved
  // elsewhere.
  void free_empty();

 private:
  struct block_of_runs {
    dos::pool_span bytes;
    size_t size = 0;  // what the budget counts (0: the entry is unused); the span may hold more
    size_t used = 0;
    size_t live = 0;  // runs in it
  };
  size_t block_size_;
  memory_budget& budget_;
  dos::block_pool& pool_;
  std::vector<block_of_runs> blocks_;
  size_t in_use_ = 0;
};

}  // namespace engine
