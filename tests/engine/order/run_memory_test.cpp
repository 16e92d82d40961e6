// The blocks that hold the kept runs: runs are handed out front to back,
// a block serves again from its start once its runs are gone, and a run
// larger than a block gets a block of its own.
#include <cstdint>

#include <gtest/gtest.h>

#include "engine/order/run_memory.h"

namespace {

TEST(RunMemory, ABlockWhoseRunsHaveGoneServesAgainFromItsStart) {
  engine::run_memory memory(1000);
  size_t a_block = 9;
  size_t b_block = 9;
  uint8_t* a = memory.allocate(400, a_block);
  uint8_t* b = memory.allocate(400, b_block);
  EXPECT_EQ(a_block, b_block);
  EXPECT_EQ(b, a + 400);  // front to back
  size_t c_block = 9;
  uint8_t* c = memory.allocate(400, c_block);  // does not fit behind b: a new block
  EXPECT_NE(c_block, a_block);
  memory.release(a_block);
  memory.release(b_block);
  size_t d_block = 9;
  uint8_t* d = memory.allocate(900, d_block);  // c's block has no room; a's is empty again
  EXPECT_EQ(d_block, a_block);
  EXPECT_EQ(d, a);
  (void)c;
}

TEST(RunMemory, ARunLargerThanABlockGetsABlockOfItsOwnSize) {
  engine::run_memory memory(100);
  size_t block = 9;
  uint8_t* big = memory.allocate(5000, block);
  ASSERT_NE(big, nullptr);
  big[4999] = 1;  // the whole run is writable (the sanitizer build checks)
  size_t next = 9;
  memory.allocate(50, next);
  EXPECT_NE(next, block);
}

TEST(RunMemory, ReuseAllEmptiesEveryBlock) {
  engine::run_memory memory(1000);
  size_t first = 9;
  uint8_t* a = memory.allocate(600, first);
  size_t second = 9;
  memory.allocate(600, second);
  memory.reuse_all();
  size_t again = 9;
  EXPECT_EQ(memory.allocate(600, again), a);
  EXPECT_EQ(again, first);
}

}  // namespace
