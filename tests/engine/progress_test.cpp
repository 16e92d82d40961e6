// The progress a listener hears while the output is written: every way of
// merging (the total order in memory on one thread and in parts on
// several, from temporary files, and the cascade of work files) reports
// at its start, every kMergeProgressRecords records and at its end, up to
// the total, and always from the run's own thread.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/run_options.h"
#include "platform/posix_dos.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::write_file;

class recording_listener : public engine::run_listener {
 public:
  void progress(const engine::run_progress& at) override {
    heard.push_back(at);
    if (std::this_thread::get_id() != run_thread) ++elsewhere;
  }
  std::thread::id run_thread = std::this_thread::get_id();
  std::vector<engine::run_progress> heard;
  int elsewhere = 0;
};

struct merge_case {
  const char* name;
  engine::merge_schedule merge;
  uint16_t threads;
  uint64_t memory_bytes;
  uint32_t lines;
};

// 400,000 lines of 80 bytes are kept as about 36 MB: enough for the merge
// in parts on the workers.
const merge_case kCases[] = {
    {"TotalOrderOneThread", engine::merge_schedule::total_order, 1, uint64_t{256} << 20, 150000},
    {"TotalOrderInPartsOnTheWorkers", engine::merge_schedule::total_order, 4, uint64_t{256} << 20, 400000},
    {"TotalOrderFromTemporaryFiles", engine::merge_schedule::total_order, 2, uint64_t{1} << 20, 150000},
    {"Cascade", engine::merge_schedule::cascade, 1, 0, 150000},
};

class OutputProgress : public testing_support::ScratchDir,
                       public ::testing::WithParamInterface<merge_case> {};

TEST_P(OutputProgress, IsHeardUpToTheTotalOnTheRunsThread) {
  const merge_case& c = GetParam();
  std::string lines;
  lines.reserve(static_cast<size_t>(c.lines) * 80);
  for (uint32_t i = 0; i < c.lines; ++i)
    lines += std::to_string(1000000 + (i * 7919u) % c.lines) + std::string(71, '-') + "\r\n";
  write_file("IN", lines);
  recording_listener listener;
  engine::run_options options;
  options.merge = c.merge;
  options.threads = c.threads;
  options.memory_bytes = c.memory_bytes;
  options.listener = &listener;
  dos::posix_services services;
  int16_t count = 0, status = 0;
  uint32_t full = 0;
  engine::run_sort_with(services, options, "IN", "OUT", "SORT (1,7,C,A)", &count, &status, &full);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(full, c.lines);

  std::vector<engine::run_progress> writing;
  for (const engine::run_progress& at : listener.heard)
    if (at.at == engine::run_progress::stage::merging && at.final_merge) writing.push_back(at);
  ASSERT_FALSE(writing.empty());
  EXPECT_EQ(writing.front().merged, 0u);
  EXPECT_EQ(writing.back().merged, c.lines);
  uint32_t before = 0;
  for (const engine::run_progress& at : writing) {
    EXPECT_EQ(at.to_merge, c.lines);
    EXPECT_GE(at.merged, before);
    before = at.merged;
  }
  // The start, one report every kMergeProgressRecords records, the end.
  EXPECT_EQ(writing.size(), 2 + c.lines / engine::kMergeProgressRecords);
  EXPECT_EQ(listener.elsewhere, 0);
  // Nothing is heard of reading once the output is being written.
  EXPECT_EQ(listener.heard.back().at, engine::run_progress::stage::merging);
}

INSTANTIATE_TEST_SUITE_P(Merges, OutputProgress, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<merge_case>& c) {
                           return std::string(c.param.name);
                         });

}  // namespace
