// The progress line: quiet for the first second, then at most ten redraws
// a second, cleared at the end; never when it is off.
#include "tools/progress_line.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Runs the progress line against a temporary file and a clock that moves only when a test advances
// now_, so time limits are met to the millisecond without waiting. The tests feed it progress
// readings, then compare everything written, control sequences included.
class ProgressLine : public ::testing::Test {
 protected:
  void SetUp() override { out_ = std::tmpfile(); }
  void TearDown() override { std::fclose(out_); }

  std::string written() {
    std::fflush(out_);
    // Each call returns the whole output from the start. Reading on to the end of the file also
    // lets the stream be written again afterwards, which the first test relies on.
    std::rewind(out_);
    std::string s;
    for (int c; (c = std::fgetc(out_)) != EOF;) s.push_back(static_cast<char>(c));
    return s;
  }
  sortrun::progress_line make(bool on) {
    // The clock reads now_ through the fixture at each call, so the line must not outlive the
    // fixture.
    return sortrun::progress_line(out_, on, [this] { return now_; });
  }
  static engine::run_progress reading(uint32_t records, uint32_t passes, uint16_t work_files) {
    engine::run_progress p;
    p.records_read = records;
    p.passes = passes;
    p.work_files = work_files;
    return p;
  }
  static engine::run_progress merging(uint32_t merged, uint32_t total) {
    engine::run_progress p;
    p.at = engine::run_progress::stage::merging;
    p.final_merge = true;
    p.merged = merged;
    p.to_merge = total;
    return p;
  }

  FILE* out_ = nullptr;
  std::chrono::steady_clock::time_point now_{};
};

TEST_F(ProgressLine, ShowsNothingInTheFirstSecondThenOneUpdatingLine) {
  sortrun::progress_line line = make(true);
  line.update(reading(100, 1, 0));
  now_ += 999ms;
  line.update(reading(200, 2, 1));
  EXPECT_EQ(written(), "");
  now_ += 1ms;
  // Exactly 1000 ms after the start, the line may appear.
  line.update(reading(300, 3, 2));
  now_ += 50ms;
  line.update(reading(400, 4, 3));  // too soon for a redraw
  now_ += 100ms;
  // 150 ms after the last redraw, this one is drawn. merging() sets no read counts, so the 400
  // records, 4 passes and 3 work files come from the update before, which was kept though not
  // drawn.
  line.update(merging(65536, 131072));
  line.clear();
  EXPECT_EQ(
      written(),
      "\rsortrun: 300 records read, 3 passes, 2 work files\033[K"
      "\rsortrun: 400 records read, 4 passes, 3 work files; writing the output: 65536 of 131072 records "
      "(50%)\033[K"
      "\r\033[K");
  EXPECT_FALSE(line.shown());
}

TEST_F(ProgressLine, OffShowsNothingAndClearsNothing) {
  sortrun::progress_line line = make(false);
  // Well past the quiet first second, so only the off switch can explain the empty output; text()
  // is composed all the same.
  now_ += 5s;
  line.update(reading(1, 1, 0));
  line.clear();
  EXPECT_EQ(written(), "");
  EXPECT_EQ(line.text(), "sortrun: 1 records read, 1 pass");
}

}  // namespace
