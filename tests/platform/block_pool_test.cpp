// The pool of blocks: a span is whole blocks at consecutive addresses,
// aligned to a block; blocks given back serve the next spans with the
// bytes they held (they never went back to the system, which would have
// zeroed them), moved next to each other where a span needs several;
// only what the free list lacks is mapped anew; spans come and go on
// several threads at once; and the pool refuses a span given back twice
// and goes only when every span is back.
#include "platform/block_pool.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr size_t kBlock = dos::block_pool::kBlock;

// Writes the tag into the first and last bytes of every block of a span.
void tag_blocks(uint8_t* span, size_t blocks, uint8_t first_tag) {
  for (size_t k = 0; k < blocks; ++k) {
    span[k * kBlock] = static_cast<uint8_t>(first_tag + k);
    span[k * kBlock + kBlock - 1] = static_cast<uint8_t>(first_tag + k);
  }
}

TEST(BlockPool, SpansAreWholeAlignedBlocks) {
  struct size_case {
    size_t bytes;
    size_t blocks;
  };
  for (const size_case c : {size_case{0, 1}, size_case{1, 1}, size_case{kBlock, 1}, size_case{kBlock + 1, 2},
                            size_case{5 * kBlock - 3, 5}}) {
    EXPECT_EQ(dos::block_pool::blocks_for(c.bytes), c.blocks) << c.bytes;
    dos::block_pool pool;
    dos::pool_span span(pool, c.bytes);
    EXPECT_EQ(span.capacity(), c.blocks * kBlock) << c.bytes;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(span.get()) % kBlock, 0u) << c.bytes;
    EXPECT_EQ(span.get()[0], 0) << c.bytes;  // new blocks: zeros
    span.get()[span.capacity() - 1] = 1;     // writable to the end
    EXPECT_EQ(pool.mapped_blocks(), c.blocks);
  }
}

// Blocks on the free list (each tagged) and a span taken next: the
// blocks it reuses keep their bytes, and the pool maps only the rest.
TEST(BlockPool, FreedBlocksServeTheNextSpanWithTheirBytes) {
  struct reuse_case {
    size_t freed;  // single blocks given back before
    size_t span;   // blocks of the span taken next
  };
  for (const reuse_case c : {reuse_case{1, 1}, reuse_case{3, 3}, reuse_case{2, 5}, reuse_case{4, 2}}) {
    const std::string label = std::to_string(c.freed) + " freed, a span of " + std::to_string(c.span);
    dos::block_pool pool;
    std::vector<uint8_t*> singles;
    for (size_t k = 0; k < c.freed; ++k) {
      singles.push_back(pool.take(1));
      tag_blocks(singles.back(), 1, static_cast<uint8_t>(10 + k));
    }
    for (uint8_t* b : singles) pool.give_back(b, 1);
    ASSERT_EQ(pool.free_blocks(), c.freed) << label;
    uint8_t* const span = pool.take(c.span);
    const size_t reused = std::min(c.freed, c.span);
    EXPECT_EQ(pool.mapped_blocks(), c.freed + (c.span - reused)) << label;
    EXPECT_EQ(pool.free_blocks(), c.freed - reused) << label;
    // Every tag of a reused block is in the span, at a block's start and
    // end; the other blocks are new (zeros).
    std::multiset<int> tags;
    for (size_t k = 0; k < c.span; ++k) {
      const uint8_t head = span[k * kBlock];
      EXPECT_EQ(span[k * kBlock + kBlock - 1], head) << label << ", block " << k;
      if (head != 0) tags.insert(head);
    }
    EXPECT_EQ(tags.size(), reused) << label;
    for (const int t : tags) EXPECT_TRUE(t >= 10 && t < 10 + static_cast<int>(c.freed)) << label;
    // The span is one run of writable bytes.
    std::memset(span, 7, c.span * kBlock);
    EXPECT_EQ(span[c.span * kBlock - 1], 7) << label;
    pool.give_back(span, c.span);
    EXPECT_EQ(pool.free_blocks(), pool.mapped_blocks()) << label;
  }
}

TEST(BlockPool, ASpanGivenBackAndTakenWholeAgainStaysWhereItIs) {
  dos::block_pool pool;
  uint8_t* const span = pool.take(4);
  tag_blocks(span, 4, 1);
  pool.give_back(span, 4);
  EXPECT_EQ(pool.take(4), span);
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(span[k * kBlock], k + 1);
  pool.give_back(span, 4);
  EXPECT_EQ(pool.mapped_blocks(), 4u);
}

// Workers take and give back spans at once: the blocks mapped never go
// beyond what the threads hold at their peak together, and each thread's
// bytes stay its own.
TEST(BlockPool, SpansComeAndGoOnSeveralThreads) {
  dos::block_pool pool;
  constexpr int kThreads = 4;
  constexpr size_t kMost = 3;
  std::vector<std::thread> threads;
  std::vector<int> wrong(kThreads, 0);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&pool, &wrong, t] {
      for (int round = 0; round < 200; ++round) {
        const size_t blocks = 1 + static_cast<size_t>(round + t) % kMost;
        dos::pool_span span(pool, blocks * kBlock);
        tag_blocks(span.get(), blocks, static_cast<uint8_t>(t * 16));
        for (size_t k = 0; k < blocks; ++k)
          if (span.get()[k * kBlock + kBlock - 1] != static_cast<uint8_t>(t * 16 + k)) ++wrong[t];
      }
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  EXPECT_LE(pool.mapped_blocks(), kThreads * kMost);
  EXPECT_EQ(pool.free_blocks(), pool.mapped_blocks());
}

// Only release_free() gives blocks back to the system, and only the free
// ones: a span held keeps its bytes, and the next spans are mapped anew.
TEST(BlockPool, ReleaseFreeGivesBackTheFreeBlocksAlone) {
  dos::block_pool pool;
  uint8_t* const held = pool.take(2);
  tag_blocks(held, 2, 40);
  pool.give_back(pool.take(3), 3);
  ASSERT_EQ(pool.mapped_blocks(), 5u);
  pool.release_free();
  EXPECT_EQ(pool.free_blocks(), 0u);
  EXPECT_EQ(pool.mapped_blocks(), 2u);
  EXPECT_EQ(held[kBlock + kBlock - 1], 41);
  uint8_t* const fresh = pool.take(1);
  EXPECT_EQ(fresh[0], 0);  // new memory
  EXPECT_EQ(pool.mapped_blocks(), 3u);
  pool.give_back(fresh, 1);
  pool.give_back(held, 2);
}

// An exact span ends with its bytes: its whole blocks come from the free
// list and go back to it, the rest is its own.
TEST(BlockPool, AnExactSpanTakesWholeBlocksFromThePoolAndTheRestOfItsOwn) {
  struct exact_case {
    size_t bytes;
    size_t whole;
  };
  for (const exact_case c : {exact_case{100, 0}, exact_case{kBlock, 1}, exact_case{3 * kBlock + 5000, 3}}) {
    dos::block_pool pool;
    pool.give_back(pool.take(4), 4);
    uint8_t* const span = pool.take_exact(c.bytes);
    EXPECT_EQ(pool.free_blocks(), 4 - c.whole) << c.bytes;
    EXPECT_EQ(pool.mapped_blocks(), 4u) << c.bytes;
    std::memset(span, 9, c.bytes);  // writable to its end
    pool.give_back_exact(span, c.bytes);
    EXPECT_EQ(pool.free_blocks(), 4u) << c.bytes;
  }
}

#if !defined(NDEBUG)
TEST(BlockPoolDeathTest, ASpanGivenBackTwiceOrLeftOutWhenThePoolGoesIsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        dos::block_pool pool;
        uint8_t* const span = pool.take(1);
        pool.give_back(span, 1);
        pool.give_back(span, 1);
      },
      "");
  EXPECT_DEATH(
      {
        dos::block_pool pool;
        pool.take(2);
      },
      "");
}
#endif

}  // namespace
