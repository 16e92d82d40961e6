// The spill policy: the budget's bounds, the read blocks of the files,
// which runs of a spill go to one
// file together, and when fan_in files of one level become one of the
// next.
#include "engine/order/spill_policy.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

engine::kept_group file_group(uint32_t first, uint32_t end, uint32_t level) {
  return engine::kept_group::file(first, end, {0, level});
}

TEST(SpillPolicy, TheBudgetHasAFloorAndEveryRunFitsWhenNoneIsInMemory) {
  const engine::spill_policy tiny(1);
  EXPECT_EQ(tiny.budget(), 64u * 1024);
  EXPECT_FALSE(tiny.over_budget(0, uint64_t{1} << 30));
  EXPECT_TRUE(tiny.over_budget(60 * 1024, 8 * 1024));
  EXPECT_FALSE(tiny.over_budget(60 * 1024, 4 * 1024));
  EXPECT_EQ(tiny.read_block(0, 0), 0u);
  EXPECT_EQ(tiny.read_block(1000, 0), (16u << 20) / 1000);     // the overdraft shared when no room is left
  EXPECT_EQ(tiny.read_block(10000, 0), 4096u);                 // at least a page-sized block per file
  EXPECT_EQ(tiny.read_block(2, uint64_t{1} << 30), 1u << 20);  // at most a megabyte
}

TEST(SpillPolicy, RunsWithinTheCascadesStringOneGoToOneFileTogether) {
  const engine::spill_policy policy(1 << 20);
  std::vector<engine::kept_group> groups;
  for (uint32_t p = 0; p < 6; ++p) groups.push_back(engine::kept_group::memory(p, p + 1, {}));
  EXPECT_EQ(policy.merged_end(groups, 0, 6, 4), 4u);  // passes 0..3 lie in string 1
  EXPECT_EQ(policy.merged_end(groups, 2, 6, 4), 4u);
  EXPECT_EQ(policy.merged_end(groups, 0, 6, 0), 0u);  // no intermediate merge yet
}

TEST(SpillPolicy, FanInFilesOfOneLevelBecomeOneOfTheNext) {
  const engine::spill_policy policy(64 * 1024);  // fan_in 8
  std::vector<engine::kept_group> groups;
  groups.push_back(file_group(0, 100, 2));
  for (uint32_t k = 0; k < 8; ++k) groups.push_back(file_group(100 + k, 101 + k, 1));
  size_t begin = 0;
  size_t end = 0;
  EXPECT_FALSE(policy.next_consolidation(groups, 107, begin, end));  // the last is behind string 1
  ASSERT_TRUE(policy.next_consolidation(groups, 108, begin, end));
  EXPECT_EQ(begin, 1u);
  EXPECT_EQ(end, 9u);
  groups.pop_back();
  EXPECT_FALSE(policy.next_consolidation(groups, 108, begin, end));  // seven are not enough
}

// Few descriptors: the files kept open stay within half the room, by
// merging the last ones that may be merged whatever their levels, and the
// fan-in never asks for more files than that.
TEST(SpillPolicy, FewDescriptorsMergeTheLastFilesEarly) {
  const engine::spill_policy policy(64 * 1024, 8);  // at most 4 files open
  std::vector<engine::kept_group> groups;
  groups.push_back(file_group(0, 100, 3));
  groups.push_back(file_group(100, 110, 2));
  groups.push_back(file_group(110, 111, 1));
  size_t begin = 0;
  size_t end = 0;
  EXPECT_FALSE(policy.next_consolidation(groups, 111, begin, end));  // three files are within the room
  groups.push_back(file_group(111, 112, 1));
  ASSERT_TRUE(policy.next_consolidation(groups, 112, begin, end));  // four: the last four become one
  EXPECT_EQ(begin, 0u);
  EXPECT_EQ(end, 4u);
  // Files behind the cascade's string 1 count as open, but are not merged.
  groups.push_back(file_group(112, 113, 1));
  ASSERT_TRUE(policy.next_consolidation(groups, 112, begin, end));
  EXPECT_EQ(end, 4u);
  EXPECT_FALSE(policy.next_consolidation(
      {file_group(0, 1, 1), file_group(1, 2, 1), file_group(2, 3, 1), file_group(3, 4, 1)}, 1, begin,
      end));  // a single file that may be merged stays
  // Without a limit the levels alone decide.
  const engine::spill_policy unlimited(64 * 1024);
  EXPECT_FALSE(unlimited.next_consolidation(groups, 113, begin, end));
}

// Merges on the workers pass over the files that a merge is still
// writing: a stretch of one level ends at such a file, and with too many
// files open the last ones that are not busy are merged.
TEST(SpillPolicy, FilesStillBeingWrittenAreNotMerged) {
  const engine::spill_policy policy(64 * 1024);  // fan_in 8
  std::vector<engine::kept_group> groups;
  groups.push_back(engine::kept_group::file(0, 100, {0, 2}));
  for (uint32_t k = 0; k < 9; ++k) groups.push_back(engine::kept_group::file(100 + k, 101 + k, {k + 1, 1}));
  const auto busy_file = [](uint32_t file) {
    return [file](const engine::kept_group& g) { return g.stored().file == file; };
  };
  size_t begin = 0;
  size_t end = 0;
  ASSERT_TRUE(policy.next_consolidation(groups, 109, begin, end, busy_file(99)));  // none busy: all nine
  EXPECT_EQ(begin, 1u);
  EXPECT_EQ(end, 10u);
  ASSERT_TRUE(policy.next_consolidation(groups, 109, begin, end, busy_file(9)));  // the last is being written
  EXPECT_EQ(begin, 1u);
  EXPECT_EQ(end, 9u);
  EXPECT_FALSE(policy.next_consolidation(groups, 109, begin, end, busy_file(5)));  // four and four
  // A level-2 file being written does not stop the level-1 files behind it.
  ASSERT_TRUE(policy.next_consolidation(groups, 109, begin, end, busy_file(0)));
  EXPECT_EQ(begin, 1u);
  EXPECT_EQ(end, 10u);

  const engine::spill_policy few(64 * 1024, 8);  // at most 4 files open, fan_in 4
  const std::vector<engine::kept_group> open = {
      engine::kept_group::file(0, 1, {0, 3}), engine::kept_group::file(1, 2, {1, 2}),
      engine::kept_group::file(2, 3, {2, 1}), engine::kept_group::file(3, 4, {3, 1})};
  ASSERT_TRUE(few.too_many_files(open));
  ASSERT_TRUE(few.next_consolidation(open, 4, begin, end, busy_file(3)));  // the three before the busy one
  EXPECT_EQ(begin, 0u);
  EXPECT_EQ(end, 3u);
  ASSERT_TRUE(few.next_consolidation(open, 4, begin, end, busy_file(1)));  // the two behind it
  EXPECT_EQ(begin, 2u);
  EXPECT_EQ(end, 4u);
  const auto all_but_first = [](const engine::kept_group& g) { return g.stored().file != 0; };
  EXPECT_FALSE(few.next_consolidation(open, 4, begin, end, all_but_first));  // a single file stays
}

TEST(SpillPolicy, MergesAtOnceShareTheReadBlocksAndHalfTheBudgetIsKeptFree) {
  const engine::spill_policy tiny(1);
  EXPECT_EQ(tiny.file_merges_at_once(0), 1u);
  EXPECT_EQ(tiny.file_merges_at_once(1), 1u);
  EXPECT_EQ(tiny.file_merges_at_once(7), 3u);
  EXPECT_EQ(tiny.file_merges_at_once(64), 4u);
  // One at a time: the blocks of a merge on the run's thread.
  for (const size_t files : {size_t{2}, size_t{100}, size_t{1000}, size_t{10000}})
    for (const uint64_t room : {uint64_t{0}, uint64_t{64} << 20}) {
      EXPECT_EQ(tiny.read_block_at_once(files, 1, room), tiny.read_block(files, room))
          << files << " " << room;
    }
  EXPECT_EQ(tiny.read_block_at_once(0, 3, 0), 0u);
  EXPECT_EQ(tiny.read_block_at_once(100, 4, 0), (16u << 20) / 4 / 100);               // the overdraft shared
  EXPECT_EQ(tiny.read_block_at_once(100, 4, uint64_t{64} << 20), (16u << 20) / 100);  // or the room
  EXPECT_EQ(tiny.read_block_at_once(5000, 4, 0), 4096u);
  EXPECT_FALSE(tiny.spill_ahead(32 * 1024));
  EXPECT_TRUE(tiny.spill_ahead(32 * 1024 + 1));
}

}  // namespace
