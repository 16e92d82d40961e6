// The mapped blocks of bulk memory: zeros at first, every byte writable,
// a block of a huge page or more aligned to one (outside the sanitizer
// build, whose blocks come from new), moves that leave one owner.
#include "platform/large_block.h"

#include <cstdint>
#include <utility>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define BLOCKS_FROM_NEW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BLOCKS_FROM_NEW 1
#endif
#endif

namespace {

TEST(LargeBlock, BlocksOfEverySizeStartAsZerosAndAreWritableToTheirEnd) {
  for (const size_t bytes : {size_t{1}, size_t{4095}, size_t{100000}, dos::large_block::kHugePage,
                             dos::large_block::kHugePage * 3 + 17}) {
    dos::large_block block(bytes);
    ASSERT_NE(block.get(), nullptr) << bytes;
    EXPECT_EQ(block.size(), bytes);
    EXPECT_EQ(block.get()[0], 0) << bytes;
    EXPECT_EQ(block.get()[bytes - 1], 0) << bytes;
    block.get()[0] = 1;
    block.get()[bytes - 1] = 2;
    EXPECT_EQ(block.get()[bytes - 1], 2);
#if !defined(BLOCKS_FROM_NEW)
    if (bytes >= dos::large_block::kHugePage) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % dos::large_block::kHugePage, 0u) << bytes;
    }
#endif
  }
}

TEST(LargeBlock, AMovedBlockHasOneOwnerAndAResetOneNoBytes) {
  dos::large_block a(dos::large_block::kHugePage + 1);
  uint8_t* const bytes = a.get();
  bytes[5] = 7;
  dos::large_block b(std::move(a));
  EXPECT_EQ(a.get(), nullptr);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(b.get(), bytes);
  dos::large_block c(10);
  c = std::move(b);  // c's own block is unmapped
  EXPECT_EQ(c.get()[5], 7);
  c.reset();
  EXPECT_EQ(c.get(), nullptr);
  EXPECT_EQ(c.size(), 0u);
  EXPECT_EQ(dos::large_block(0).get(), nullptr);
}

}  // namespace
