// The blocks that hold the kept runs: runs are handed out front to back,
// a block serves again from its start once its runs are gone, a run
// larger than a block gets whole blocks of the pool, and a new block is
// had only within the budget unless the caller lets it grow.
#include "engine/order/run_memory.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "engine/order/memory_budget.h"
#include "platform/block_pool.h"

namespace {

TEST(RunMemory, ABlockWhoseRunsHaveGoneServesAgainFromItsStart) {
  dos::block_pool pool;
  engine::memory_budget budget(1 << 20);
  engine::run_memory memory(1000, budget, pool);
  size_t a_block = 9;
  size_t b_block = 9;
  uint8_t* a = memory.allocate(400, a_block, false);
  uint8_t* b = memory.allocate(400, b_block, false);
  EXPECT_EQ(a_block, b_block);
  EXPECT_EQ(b, a + 400);  // front to back
  size_t c_block = 9;
  uint8_t* c = memory.allocate(400, c_block, false);  // does not fit behind b: a new block
  EXPECT_NE(c_block, a_block);
  memory.release(a_block);
  memory.release(b_block);
  size_t d_block = 9;
  uint8_t* d = memory.allocate(900, d_block, false);  // c's block has no room; a's is empty again
  EXPECT_EQ(d_block, a_block);
  EXPECT_EQ(d, a);
  (void)c;
}

// A run larger than a block gets whole blocks of the pool, counted whole,
// whose room behind it serves the runs that follow; once empty, blocks go
// back to the pool when a new one is needed, and make up the next large
// block rather than the pool mapping new ones.
TEST(RunMemory, ARunLargerThanABlockGetsWholePoolBlocksMadeOfTheEmptyOnes) {
  constexpr size_t kBlock = dos::block_pool::kBlock;
  dos::block_pool pool;
  engine::memory_budget budget(size_t{64} << 20);
  engine::run_memory memory(kBlock, budget, pool);
  size_t first = 9;
  size_t second = 9;
  ASSERT_NE(memory.allocate(kBlock - 100, first, false), nullptr);
  ASSERT_NE(memory.allocate(kBlock - 100, second, false), nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(budget.used(), 2 * kBlock);
  memory.release(first);
  memory.release(second);
  size_t large = 9;
  uint8_t* big = memory.allocate(kBlock + 5000, large, false);
  ASSERT_NE(big, nullptr);
  big[kBlock + 4999] = 1;  // the whole run is writable (the sanitizer build checks)
  EXPECT_EQ(budget.used(), 2 * kBlock);
  EXPECT_EQ(pool.mapped_blocks(), 2u) << "made of the two empty blocks";
  size_t next = 9;
  EXPECT_EQ(memory.allocate(50, next, false), big + kBlock + 5000);  // the room behind it serves
  EXPECT_EQ(next, large);
  size_t third = 9;
  memory.allocate(kBlock, third, false);
  EXPECT_NE(third, large);
  EXPECT_EQ(pool.mapped_blocks(), 3u);
}

TEST(RunMemory, ReuseAllEmptiesEveryBlock) {
  dos::block_pool pool;
  engine::memory_budget budget(1 << 20);
  engine::run_memory memory(1000, budget, pool);
  size_t first = 9;
  uint8_t* a = memory.allocate(600, first, false);
  size_t second = 9;
  memory.allocate(600, second, false);
  memory.reuse_all();
  size_t again = 9;
  EXPECT_EQ(memory.allocate(600, again, false), a);
  EXPECT_EQ(again, first);
}

TEST(RunMemory, ANewBlockBeyondTheBudgetIsRefusedUnlessItMayGrow) {
  dos::block_pool pool;
  engine::memory_budget budget(1500);
  engine::run_memory memory(1000, budget, pool);
  size_t first = 9;
  ASSERT_NE(memory.allocate(800, first, false), nullptr);
  EXPECT_EQ(budget.used(), 1000u);  // the block counts, not the run
  size_t second = 9;
  EXPECT_EQ(memory.allocate(800, second, false), nullptr);
  EXPECT_EQ(budget.used(), 1000u);
  ASSERT_NE(memory.allocate(800, second, true), nullptr);
  EXPECT_EQ(budget.used(), 2000u);
  memory.release(first);
  size_t third = 9;
  EXPECT_NE(memory.allocate(800, third, false), nullptr);  // an emptied block serves within the budget
  EXPECT_EQ(budget.used(), 2000u);
}

// When no more passes come, the blocks without runs go back to the
// budget; a block that still holds a run stays, and the numbers of the
// blocks do not change.
TEST(RunMemory, FreeEmptyGivesBackTheBlocksWithoutRunsAndKeepsTheirNumbers) {
  dos::block_pool pool;
  engine::memory_budget budget(1 << 20);
  engine::run_memory memory(1000, budget, pool);
  size_t first = 9;
  size_t second = 9;
  size_t third = 9;
  memory.allocate(600, first, false);
  memory.allocate(600, second, false);
  uint8_t* kept = memory.allocate(600, third, false);
  ASSERT_EQ(budget.used(), 3000u);
  kept[599] = 5;
  memory.release(first);
  memory.release(second);
  memory.free_empty();
  EXPECT_EQ(budget.used(), 1000u);
  EXPECT_EQ(kept[599], 5);
  memory.release(third);  // its number still names its block
  memory.free_empty();
  EXPECT_EQ(budget.used(), 0u);
  size_t again = 9;
  EXPECT_NE(memory.allocate(600, again, false), nullptr);
  EXPECT_EQ(budget.used(), 1000u);
}

}  // namespace
