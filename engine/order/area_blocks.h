// area_blocks: the blocks the sort area is filled into while the
// total-order schedule keeps passes, so that a pass goes to a worker
// without being copied.
//
// The fill reads a pass into the block at area.base. hand_off() gives that
// block to the worker that sorts the pass in place and points area.base at
// a free block of the same layout (made when none is free: as many exist
// as passes are in flight, plus the one being filled, cut from spans of
// the run's block pool, block_pool.h, held until the area_blocks go);
// give_back() returns
// a block once its worker is done with it, from any thread. restore() puts
// the area back into the block of the DOS services, with the pass it
// holds at that moment, byte for byte from the first chunk to the end of
// the descriptor table, for everything that follows (the hand-over, the
// cascade, the output) and gives the other blocks back to the pool; no
// block may be in a worker's hands then. Nothing
// else moves between blocks: the fill starts every pass at the first
// chunk, and a record it cut at the end of a chunk is carried in the input
// cursor, never read from the block it was cut in. The
// destructor points base back at the DOS block as well, so the area never
// refers to a block of the pool once the pool is gone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/sort_area.h"
#include "platform/block_pool.h"

namespace engine {

class area_blocks {
 public:
  // About `expected` blocks are in use at once.
  area_blocks(sort_area& area, dos::block_pool& pool, size_t expected)
      : area_(area), home_(area.base), pool_(pool), expected_(std::max<size_t>(1, expected)) {}
  ~area_blocks() { area_.base = home_; }
  area_blocks(const area_blocks&) = delete;
  area_blocks& operator=(const area_blocks&) = delete;

  // The block that holds the filled pass, now the caller's; area.base
  // points at a free block.
  uint8_t* hand_off();
  // A block handed off before is free again.
  void give_back(uint8_t* block);
  // area.base is the DOS block again, holding the current pass.
  void restore();

  const sort_area& area() const { return area_; }
  // A layout like the area's at another block.
  sort_area at(uint8_t* block) const {
    sort_area view = area_;
    view.base = block;
    return view;
  }

 private:
  sort_area& area_;
  uint8_t* const home_;  // the block of the DOS services
  dos::block_pool& pool_;
  const size_t expected_;
  std::mutex mutex_;
  std::vector<dos::pool_span> made_;
  size_t areas_ = 0;
  std::vector<uint8_t*> free_;
};

}  // namespace engine
