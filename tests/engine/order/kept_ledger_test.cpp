// The ledger of the total-order schedule: its counts follow the groups,
// and a change that breaks the account is caught.
#include "engine/order/kept_ledger.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

engine::kept_group::in_memory run_of(size_t bytes) {
  engine::kept_group::in_memory m;
  m.run = std::make_shared<engine::kept_run>();
  m.run->size = bytes;
  return m;
}

TEST(KeptLedger, PassesMergedIntoFilesKeepTheirOrderAndTheBytesInMemory) {
  engine::kept_ledger ledger;
  for (size_t bytes : {100u, 200u, 300u, 400u}) ledger.keep_pass(run_of(bytes));
  EXPECT_EQ(ledger.passes(), 4u);
  EXPECT_EQ(ledger.memory_used(), 1000u);
  EXPECT_EQ(ledger.first_in_memory(), 0u);

  // The first two go to one file: what they held no longer counts.
  ledger.uncount_memory(300);
  ledger.replace(0, 2, engine::kept_group::file(0, 2, {7, 1}));
  ASSERT_EQ(ledger.size(), 3u);
  EXPECT_TRUE(ledger.group(0).is_file());
  EXPECT_EQ(ledger.group(0).stored().file, 7u);
  EXPECT_EQ(ledger.group(1).first_pass(), 2u);
  EXPECT_EQ(ledger.first_in_memory(), 1u);
  EXPECT_EQ(ledger.memory_used(), 700u);
  EXPECT_EQ(ledger.group(0).run(), nullptr);  // a file holds no run
  EXPECT_TRUE(ledger.consistent());

  // The cascade's count: string 1 after an intermediate merge.
  ledger.count_string();
  ledger.count_string();
  ledger.merge_strings();
  EXPECT_EQ(ledger.strings(), 1u);
  EXPECT_EQ(ledger.merged_passes(), 4u);

  ledger.hand_over();
  EXPECT_TRUE(ledger.empty());
  EXPECT_EQ(ledger.passes(), 0u);
  EXPECT_EQ(ledger.memory_used(), 0u);
  EXPECT_EQ(ledger.merged_passes(), 4u);  // the cascade goes on from its count
}

// Breaking the account aborts a build with assertions; without them the
// ledger still says it is no longer consistent.
TEST(KeptLedger, AFileBehindARunInMemoryOrBytesNeverCountedAreCaught) {
  {
    engine::kept_ledger ledger;
    ledger.keep_pass(run_of(10));
    ledger.keep_pass(run_of(10));
    EXPECT_DEBUG_DEATH(ledger.replace(1, 2, engine::kept_group::file(1, 2, {3, 1})), "");
#ifdef NDEBUG
    EXPECT_FALSE(ledger.consistent());
#endif
  }
#ifndef NDEBUG
  {
    engine::kept_ledger ledger;
    ledger.keep_pass(run_of(10));
    EXPECT_DEATH(ledger.uncount_memory(11), "");
  }
#endif
  {
    engine::kept_ledger ledger;
    ledger.keep_pass(run_of(10));
    ledger.keep_pass(run_of(10));
    // A group that claims passes it does not replace leaves a gap.
    EXPECT_DEBUG_DEATH(ledger.replace(0, 1, engine::kept_group::memory(0, 2, run_of(10))), "");
#ifdef NDEBUG
    EXPECT_FALSE(ledger.consistent());
#endif
  }
}

}  // namespace
