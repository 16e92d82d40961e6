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

#include "engine/core/run_options.h"
#include "engine/core/settings.h"
#include "engine/order/loser_tree.h"
#include "engine/order/memory_budget.h"
#include "engine/order/worker_pool.h"
#include "engine/output/record_form.h"
#include "engine/records/compare.h"
#include "platform/block_pool.h"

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
      dos::block_pool blocks;
      engine::worker_pool pool(threads);
      engine::memory_budget memory(total + c.room);
      memory.take(total);  // the runs themselves
      std::string merged;
      ASSERT_EQ(engine::merge_kept_runs(settings, plan, pointers, pool, blocks, memory, 0,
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

// The formatted merge: every part's bytes are the forms of its records
// (here OUTR (RRN, 1,6): the record number, then the key and the run's
// tag), the parts together the plain merge's records formatted one by
// one, and a record whose form is longer than allowed ends the output
// behind the records before it. The runs are large enough that their
// pages are given back while the merge goes on, which must not change a
// byte.
TEST_F(ParallelMerge, FormattedPartsAreThePlainMergesRecordsInTheirOutputForm) {
  settings.marks.set(engine::kStmtOutr);
  settings.outrec.at(0) = {engine::kItemRrn, 0, 4, {}};
  settings.outrec.at(1) = {engine::kItemField, 1, 12, {}};
  settings.outrec.set_count(2);
  const engine::run_options options;
  const engine::record_form form(settings, options);
  const engine::key_plan plan(settings);
  for (const size_t records : {size_t{20000}, size_t{400000}}) {
    std::vector<std::string> expected;  // the form of every record, in merge order
    {
      const std::vector<engine::kept_run> runs = make_runs(4, records, 5);
      std::vector<engine::run_source> sources;
      for (const engine::kept_run& r : runs) sources.emplace_back(r.begin(), r.end());
      engine::merge_runs(settings, plan, sources, [&](const uint8_t* record) {
        uint8_t descriptor[engine::kDescriptorSize];
        engine::describe_work_record(record, engine::kWorkRecordPrefix, descriptor);
        std::string bytes(form.size(descriptor, record + engine::kWorkRecordPrefix), '\0');
        form.write(descriptor, record + engine::kWorkRecordPrefix, reinterpret_cast<uint8_t*>(bytes.data()));
        expected.push_back(bytes);
        return true;
      });
    }
    ASSERT_EQ(expected.size(), 4 * records);
    std::string whole;
    for (const std::string& e : expected) whole += e;
    for (const unsigned threads : {0u, 1u, 7u}) {
      // Every form is 16 bytes: with 16 allowed the merge goes to the end,
      // with 15 it stops at once.
      struct limit_case {
        uint32_t largest;
        const char* output;
      };
      for (const limit_case c : {limit_case{16, "all"}, limit_case{15, "none"}}) {
        const std::string label = std::to_string(records) + " records, " + std::to_string(threads) +
                                  " threads, " + std::to_string(c.largest) + " allowed";
        // The merge is the last to read its runs: each gets runs of its own.
        const std::vector<engine::kept_run> runs = make_runs(4, records, 5);
        std::vector<const engine::kept_run*> pointers;
        uint64_t total = 0;
        for (const engine::kept_run& r : runs) {
          pointers.push_back(&r);
          total += r.size;
        }
        dos::block_pool blocks;
        engine::worker_pool pool(threads);
        engine::memory_budget memory(total);
        memory.take(total);
        std::string written;
        uint64_t counted = 0;
        int parts = 0;
        bool too_long = false;
        const engine::kept_merge_end end = engine::merge_kept_runs_formatted(
            settings, plan, pointers, pool, blocks, memory, engine::kPartCopiesOverdraft, form, c.largest,
            [&](const engine::formatted_part& part) {
              EXPECT_FALSE(too_long) << label << ": nothing is written behind a record too long";
              written.append(reinterpret_cast<const char*>(part.bytes), part.size);
              counted += part.records;
              too_long = part.too_long;
              ++parts;
              return true;
            });
        EXPECT_EQ(memory.used(), total) << label << ": every part's block is given back";
        if (c.largest == 16) {
          EXPECT_EQ(end, engine::kept_merge_end::done) << label;
          EXPECT_EQ(counted, expected.size()) << label;
          EXPECT_TRUE(written == whole) << label << ": the bytes differ";
          EXPECT_GT(parts, static_cast<int>(threads)) << label;
        } else {
          EXPECT_EQ(end, engine::kept_merge_end::sink_stopped) << label;
          EXPECT_TRUE(too_long) << label;
          EXPECT_EQ(counted, 0u) << label;
          EXPECT_EQ(parts, 1) << label;
        }
      }
    }
  }
}

}  // namespace
