// A run whose output takes the place of one of its inputs: the input is
// replaced only when every byte of it was read as records; otherwise the
// run fails with 326 and the file keeps its bytes. The warnings of a run
// reach a program through run_sort_ex's warning function.
#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/run_sort.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::read_file;
using testing_support::write_file;

struct heard_warning {
  int kind = 0;
  std::string file;
  uint64_t bytes = 0;
  bool operator==(const heard_warning&) const = default;
};

void hear(void* context, int kind, const char* file, uint64_t bytes) {
  static_cast<std::vector<heard_warning>*>(context)->push_back({kind, file, bytes});
}

struct run_outcome {
  int status = 0;
  uint32_t count = 0;
  std::vector<heard_warning> warnings;
};

run_outcome run(const char* inputs, const char* output, const char* control, bool lf = false) {
  run_outcome outcome;
  run_sort_options options = RUN_SORT_OPTIONS_INIT;
  options.lf_line_ends = lf ? 1 : 0;
  options.warning = hear;
  options.warning_context = &outcome.warnings;
  outcome.status = run_sort_ex(inputs, output, control, &options, &outcome.count);
  return outcome;
}

const std::string kUnixLines = "pear,3\nfig,10\napple,2\n";

struct in_place_case {
  const char* name;
  std::string bytes;  // of IN.TXT, which the output replaces
  const char* control;
  bool lf;
  int status;
  std::string after;  // IN.TXT after the run
  std::vector<heard_warning> warnings;
};

// n lines of 30 bytes numbered down from n (or up from 1), more than a
// record chunk holds: lines are cut at the chunks' ends.
std::string numbered_lines(int n, bool up) {
  std::string s;
  for (int i = 1; i <= n; ++i) {
    std::string line = std::to_string(up ? i : n + 1 - i);
    line.insert(0, 6 - line.size(), '0');
    line.resize(28, '.');
    s += line + "\r\n";
  }
  return s;
}

const in_place_case kCases[] = {
    {"UnixLinesWithoutLf",
     kUnixLines,
     "S(1,3,C,A)",
     false,
     326,
     kUnixLines,
     {{RUN_SORT_WARNING_LF_LINE_ENDS, "IN.TXT", 0}, {RUN_SORT_WARNING_PARTIAL_LINE, "IN.TXT", 22}}},
    {"UnixLinesReadAsLengthPrefixed",
     kUnixLines,
     "FILE (CS) S(1,3,C,A)",
     false,
     326,
     kUnixLines,
     {{RUN_SORT_WARNING_PARTIAL_RECORD, "IN.TXT", 22}}},
    {"BytesBehindTheEndByte", "b\r\na\r\n\x1axyz", "S(1,1,C,A)", false, 326, "b\r\na\r\n\x1axyz", {}},
    {"BytesBehindTheEndByteBehindCutLines",
     numbered_lines(5000, false) + "\x1axyz",
     "S(1,6,C,A)",
     false,
     326,
     numbered_lines(5000, false) + "\x1axyz",
     {}},
    {"AnUnfinishedLastLine",
     "b\r\na\r\nc",
     "S(1,1,C,A)",
     false,
     326,
     "b\r\na\r\nc",
     {{RUN_SORT_WARNING_PARTIAL_LINE, "IN.TXT", 1}}},
    {"FixedRecordsWithARest",
     "bbaaccX",
     "FILE (FIX,2) S(1,2,C,A)",
     false,
     326,
     "bbaaccX",
     {{RUN_SORT_WARNING_PARTIAL_RECORD, "IN.TXT", 1}}},
    // Every byte read: the output takes the input's place.
    {"CompleteLines", "b\r\na\r\n", "S(1,1,C,A)", false, 0, "a\r\nb\r\n\x1a", {}},
    {"CompleteLinesEndingInTheEndByte", "b\r\na\r\n\x1a", "S(1,1,C,A)", false, 0, "a\r\nb\r\n\x1a", {}},
    {"CompleteLinesCutAtChunkEnds",
     numbered_lines(5000, false) + "\x1a",
     "S(1,6,C,A)",
     false,
     0,
     numbered_lines(5000, true) + "\x1a",
     {}},
    {"UnixLinesWithLf", kUnixLines, "S(1,3,C,A)", true, 0, "apple,2\nfig,10\npear,3\n", {}},
};

class InPlaceSort : public testing_support::ScratchDir,
                    public ::testing::WithParamInterface<in_place_case> {};

TEST_P(InPlaceSort, ReplacesTheInputOnlyWhenAllOfItWasRead) {
  const in_place_case& c = GetParam();
  write_file("IN.TXT", c.bytes);
  const run_outcome outcome = run("IN.TXT", "IN.TXT", c.control, c.lf);
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(read_file("IN.TXT"), c.after);
  EXPECT_EQ(outcome.warnings, c.warnings);
  EXPECT_TRUE(testing_support::temporaries_left().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, InPlaceSort, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<in_place_case>& c) {
                           return std::string(c.param.name);
                         });

class InPlaceNames : public testing_support::ScratchDir {};

// The same file under another name (a symbolic or a hard link, another
// letter case) is the same file; its bytes stay.
TEST_F(InPlaceNames, AnotherNameOfTheInputIsTheInput) {
  write_file("in.txt", kUnixLines);
  ASSERT_EQ(::symlink("in.txt", "SOFT.TXT"), 0);
  ASSERT_EQ(::link("in.txt", "HARD.TXT"), 0);
  for (const char* output : {"SOFT.TXT", "HARD.TXT", "IN.TXT", "./in.txt"}) {
    EXPECT_EQ(run("in.txt", output, "S(1,3,C,A)").status, 326) << output;
    EXPECT_EQ(read_file("in.txt"), kUnixLines) << output;
  }
}

// Of several inputs only the one the output replaces matters: an
// incomplete last line elsewhere is left out with a warning, as ever.
TEST_F(InPlaceNames, OnlyTheReplacedInputMustBeReadWhole) {
  write_file("A.TXT", "b\r\n");
  write_file("B.TXT", "a\r\nc");
  const run_outcome into_a = run("A.TXT+B.TXT", "A.TXT", "S(1,1,C,A)");
  EXPECT_EQ(into_a.status, 0);
  EXPECT_EQ(read_file("A.TXT"), "a\r\nb\r\n\x1a");
  EXPECT_EQ(into_a.warnings, (std::vector<heard_warning>{{RUN_SORT_WARNING_PARTIAL_LINE, "B.TXT", 1}}));

  const run_outcome into_b = run("A.TXT+B.TXT", "B.TXT", "S(1,1,C,A)");
  EXPECT_EQ(into_b.status, 326);
  EXPECT_EQ(read_file("B.TXT"), "a\r\nc");
}

// A program built against the struct without the warning fields: they lie
// beyond its size and are not read, whatever the memory behind holds.
TEST_F(InPlaceNames, AnOlderStructHasNoWarningFunction) {
  write_file("IN.TXT", kUnixLines);
  struct {
    run_sort_options options;
  } older{};
  older.options.size = offsetof(run_sort_options, warning);
  older.options.warning = reinterpret_cast<run_sort_warning_fn>(0x1);  // would crash if called
  uint32_t count = 7;
  EXPECT_EQ(run_sort_ex("IN.TXT", "OUT.TXT", "S(1,3,C,A)", &older.options, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(run_sort_ex("IN.TXT", "IN.TXT", "S(1,3,C,A)", &older.options, &count), 326);
  EXPECT_EQ(read_file("IN.TXT"), kUnixLines);
}

}  // namespace
