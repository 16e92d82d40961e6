// The merge of kept runs in parts on the threads: the plain merge's bytes,
// and the copies of the parts waiting to be handed on stay within what the
// memory budget gives them.
#include "engine/order/parallel_merge.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/settings.h"
#include "engine/order/compare.h"
#include "engine/order/loser_tree.h"
#include "engine/order/memory_budget.h"
#include "engine/order/worker_pool.h"

namespace {

// Runs of 24-byte FIX records sorted by a 2-byte key from a small
// alphabet (many ties between and within runs), each record tagged with
// its run and rank, in the work-file form.
std::vector<engine::kept_run> make_runs(size_t runs, size_t records, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<engine::kept_run> out(runs);
  for (size_t r = 0; r < runs; ++r) {
    std::vector<std::string> keys(records);
    for (std::string& k : keys) k = {static_cast<char>('a' + rng() % 6), static_cast<char>('a' + rng() % 6)};
    std::stable_sort(keys.begin(), keys.end());
    engine::kept_run& run = out[r];
    run.size = records * (engine::kWorkRecordPrefix + 24);
    run.owned = std::make_unique<uint8_t[]>(run.size);
    run.bytes = run.owned.get();
    uint8_t* at = run.bytes;
    for (size_t i = 0; i < records; ++i) {
      if (i % engine::kept_run::kMarkEvery == 0) run.marks.push_back(static_cast<uint32_t>(at - run.bytes));
      std::string data = keys[i] + " run " + std::to_string(r) + " rank " + std::to_string(i);
      data.resize(24, '.');
      const uint8_t prefix[engine::kWorkRecordPrefix] = {24, 0, static_cast<uint8_t>(i), 0, 0, 0, 0, 0, 0, 0};
      std::copy(prefix, prefix + sizeof prefix, at);
      std::copy(data.begin(), data.end(), at + engine::kWorkRecordPrefix);
      at += engine::kWorkRecordPrefix + 24;
    }
    run.records = static_cast<uint32_t>(records);
    run.sorted = true;
  }
  return out;
}

class ParallelMerge : public ::testing::Test {
 protected:
  ParallelMerge() {
    settings.file_type = engine::kFIX;
    settings.keys.at(0) = {1, 2, engine::kC, false};
    settings.keys.set_count(1);
  }

  std::string plain_merge(const std::vector<engine::kept_run>& runs) {
    const engine::key_plan plan(settings);
    std::vector<engine::run_source> sources;
    for (const engine::kept_run& r : runs) sources.emplace_back(r.begin(), r.end());
    std::string out;
    engine::merge_runs(settings, plan, sources, [&](const uint8_t* record) {
      out.append(reinterpret_cast<const char*>(record), engine::work_record_size(record));
      return true;
    });
    return out;
  }

  engine::run_settings settings;
};

TEST_F(ParallelMerge, PartsGiveThePlainMergeAndTheirCopiesStayInTheBudget) {
  const std::vector<engine::kept_run> runs = make_runs(5, 20000, 3);
  uint64_t total = 0;
  std::vector<const engine::kept_run*> pointers;
  for (const engine::kept_run& r : runs) {
    pointers.push_back(&r);
    total += r.size;
  }
  const std::string expected = plain_merge(runs);
  ASSERT_EQ(expected.size(), total);
  const engine::key_plan plan(settings);
  // The runs fill the budget (no room: two parts wait at most), or leave
  // room for all of them (a part per thread waits).
  struct budget_case {
    const char* what;
    uint64_t room;
  };
  for (const budget_case c : {budget_case{"no room", 0}, budget_case{"room for all", total}}) {
    for (const unsigned threads : {1u, 3u, 7u}) {
      engine::worker_pool pool(threads);
      engine::memory_budget memory(total + c.room);
      memory.take(total);  // the runs themselves
      std::string merged;
      ASSERT_EQ(engine::merge_kept_runs(settings, plan, pointers, pool, memory, 0,
                                        [&](const uint8_t* record) {
                                          merged.append(reinterpret_cast<const char*>(record),
                                                        engine::work_record_size(record));
                                          return true;
                                        }),
                engine::kept_merge_end::done)
          << c.what << ", " << threads << " threads";
      EXPECT_TRUE(merged == expected) << c.what << ", " << threads << " threads: the bytes differ";
      EXPECT_EQ(memory.used(), total) << c.what << ": every part's copy is given back";
      const uint64_t waited = memory.peak() - total;
      // The parts are about total / (4 * threads) each; with room, a
      // window of threads + 1 of them waits (two with one thread).
      const uint64_t two_parts = total / (2 * threads) + total / 20;
      if (c.room == 0) {
        EXPECT_LE(waited, two_parts) << threads << " threads";
      } else if (threads > 1) {
        EXPECT_GT(waited, two_parts) << threads << " threads";
      }
    }
  }
}

}  // namespace
