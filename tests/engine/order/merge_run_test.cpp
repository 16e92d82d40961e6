// Sort runs too large for memory, end to end: passes written as work files
// and merged, with a small sort area (faulty_services with 600 free paragraphs
// holds 50 text lines of 80 bytes per pass).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "platform/faulty_dos.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::file_exists;
using testing_support::read_file;
using testing_support::readable_names;
using testing_support::sort_run;
using testing_support::write_file;

// An 80-byte text line: a 6-character key, a tag, padding, CR LF.
std::string line(const std::string& key, const std::string& tag) {
  std::string l = key + " " + tag;
  // resize pads a short line and would cut a long one, so the size is 80 bytes with CR LF whatever
  // the tag. The pass sizes and offsets in the tests depend on it.
  l.resize(78, '.');
  return l + "\r\n";
}

std::string key_of(unsigned value) {
  char k[16];
  // The remainder keeps the key at six digits: 1000003 would become 000003. Leading zeros make the
  // byte order of the keys their numeric order.
  std::snprintf(k, sizeof k, "%06u", value % 1000000u);
  return k;
}

// n lines with distinct keys in random order.
std::vector<std::string> distinct_lines(size_t n, unsigned seed) {
  std::vector<unsigned> keys(n);
  // Steps of 7 stay distinct as long as they are below 1,000,000; the largest set here, 2000
  // lines, ends at 1999 * 7 + 3 = 13996.
  for (size_t i = 0; i < n; ++i) keys[i] = static_cast<unsigned>(i * 7 + 3);
  std::shuffle(keys.begin(), keys.end(), std::mt19937(seed));
  std::vector<std::string> out;
  // The tag is the line's place in the input, so a line that is lost or doubled shows in the
  // bytes.
  for (size_t i = 0; i < n; ++i) out.push_back(line(key_of(keys[i]), testing_support::joined("#", i)));
  return out;
}

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += x;
  return s;
}

// Works on its own copy, so the caller's lines keep their input order. Sorting whole lines equals
// sorting by key only because the keys differ; with equal keys the tags would decide.
std::string sorted_output(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return joined(v) + "\x1A";
}

std::vector<std::string> work_files_left(const std::string& dir = ".") {
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    if (name.rfind("SORTWORK.", 0) == 0) left.push_back(name);
  }
  return left;
}

class MergeRunTest : public testing_support::ScratchDir {};

TEST_F(MergeRunTest, TwoPassesWriteTwoStringsAndDeleteThem) {
  // At 50 lines per pass, 90 lines make passes of 50 and 40, hence two strings.
  const auto lines = distinct_lines(90, 1);
  write_file("IN.TXT", joined(lines));
  dos::faulty_services dos(600);
  const auto r = sort_run("IN.TXT", "OUT.TXT", "S(1,6,C,A)", &dos);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.count, 90);
  EXPECT_EQ(readable_names(dos.created()),
            (std::vector<std::string>{"SORTWORK.001", "SORTWORK.002", "OUT.TXT (temporary)"}));
  EXPECT_EQ(read_file("OUT.TXT"), sorted_output(lines));
  EXPECT_TRUE(work_files_left().empty());
}

TEST_F(MergeRunTest, ThirtyOnePassesMergeTheFirstThirtyIntoStringOne) {
  const auto lines = distinct_lines(1530, 2);  // 30 full passes and 30 lines
  write_file("IN.TXT", joined(lines));
  dos::faulty_services dos(600);
  const auto r = sort_run("IN.TXT", "OUT.TXT", "S(1,6,C,A)", &dos);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.count, 1530);
  // The files in the order of their creation: 30 full passes, then 00X for the merge that frees
  // the numbers, then 002 for the last 30 lines, then the output.
  std::vector<std::string> expected;
  for (char c : std::string("123456789ABCDEFGHIJKLMNOPQRSTU"))
    expected.push_back(std::string("SORTWORK.00") + c);
  expected.push_back("SORTWORK.00X");
  expected.push_back("SORTWORK.002");
  expected.push_back("OUT.TXT (temporary)");
  EXPECT_EQ(readable_names(dos.created()), expected);
  EXPECT_EQ(read_file("OUT.TXT"), sorted_output(lines));
  EXPECT_TRUE(work_files_left().empty());
}

TEST_F(MergeRunTest, UserCharacterAndWorkDrive) {
  std::filesystem::create_directory("b");
  const std::string drive = std::filesystem::absolute("b").string();
  // Points drive B at the scratch subdirectory. The variable has to be set before the sort run
  // that opens files on that drive.
  testing_support::ScopedEnv env("SORTRUN_DRIVE_B", drive.c_str());
  const auto lines = distinct_lines(120, 3);
  write_file("IN.TXT", joined(lines));
  dos::faulty_services dos(600);
  const auto r = sort_run("IN.TXT", "OUT.TXT", "S(1,6,C,A) USER(7) WORK(B)", &dos);
  EXPECT_EQ(r.status, 0);
  // 120 lines make passes of 50, 50 and 20. The digit from USER replaces the first 0 of the
  // suffix.
  EXPECT_EQ(readable_names(dos.created()),
            (std::vector<std::string>{"B:SORTWORK.701", "B:SORTWORK.702", "B:SORTWORK.703",
                                      "OUT.TXT (temporary)"}));
  EXPECT_EQ(read_file("OUT.TXT"), sorted_output(lines));
  EXPECT_TRUE(work_files_left("b").empty());
  // The current directory is checked too, in case a work file went there and not to the work
  // drive.
  EXPECT_TRUE(work_files_left().empty());
}

TEST_F(MergeRunTest, DistinctKeysGiveTheSameBytesWhateverTheMemory) {
  const auto lines = distinct_lines(2000, 4);
  write_file("IN.TXT", joined(lines));
  const std::string expected = sorted_output(lines);
  // At 600 paragraphs the 2000 lines take 40 passes, more than 30 strings, so the run includes a
  // merge in between; larger areas need fewer passes. Keys that were equal could come out in an
  // order that depends on where the passes end.
  for (int paragraphs : {600, 601, 1000, 3000, 6250, 20000}) {
    dos::faulty_services dos(static_cast<uint16_t>(paragraphs));
    const auto r = sort_run("IN.TXT", "OUT.TXT", "S(1,6,C,A)", &dos);
    EXPECT_EQ(r.status, 0) << paragraphs;
    EXPECT_EQ(r.count, 2000) << paragraphs;
    EXPECT_EQ(read_file("OUT.TXT"), expected) << paragraphs << " paragraphs";
  }
}

TEST_F(MergeRunTest, EqualKeysInStringsOneAndTwoComeFromStringTwoFirst) {
  std::vector<std::string> lines = distinct_lines(90, 5);
  lines[3] = line("555555", "first-pass");
  lines[70] = line("555555", "second-pass");
  write_file("IN.TXT", joined(lines));
  dos::faulty_services dos(600);
  const auto r = sort_run("IN.TXT", "OUT.TXT", "S(1,6,C,A)", &dos);
  ASSERT_EQ(r.status, 0);
  const std::string out = read_file("OUT.TXT");
  const size_t second = out.find("555555 second-pass");
  const size_t first = out.find("555555 first-pass");
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(first, std::string::npos);
  // One line is 80 bytes, so this also proves that the two lines are neighbours.
  EXPECT_EQ(first, second + 80);
}

TEST_F(MergeRunTest, CountOfAMergedRunCountsTheFinalMergeOnly) {
  // 70,000 short lines need 18 passes of 4,095 records; the count of the
  // passes is not added to the merge's.
  std::string input;
  for (unsigned i = 0; i < 70000; ++i) {
    char l[16];
    // 7919 shares no factor with 70000, so each number from 0 to 69999 comes up exactly once. The
    // largest product, about 554 million, fits 32 bits.
    std::snprintf(l, sizeof l, "%05u\r\n", (i * 7919u) % 70000u);
    input += l;
  }
  write_file("IN.TXT", input);
  const auto r = sort_run("IN.TXT", "OUT.TXT", "S(1,5,C,D)");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.full_count, 70000u);
  // The 16-bit count keeps the low bits only: 70000 - 65536 = 4464.
  EXPECT_EQ(r.count, static_cast<int16_t>(70000 & 0xFFFF));
  const std::string out = read_file("OUT.TXT");
  // Seven bytes a line and one closing 1A byte.
  ASSERT_EQ(out.size(), 70000u * 7 + 1);
  EXPECT_EQ(out.substr(0, 14), "69999\r\n69998\r\n");
  EXPECT_EQ(out.substr(out.size() - 15), "00001\r\n00000\r\n\x1A");
}

TEST_F(MergeRunTest, PromptIsShownOnceBeforeTheOutputFile) {
  const auto lines = distinct_lines(90, 6);
  write_file("IN.TXT", joined(lines));
  // 90 lines need two passes and a merge, while 20 fit into one pass, so the prompt is checked on
  // both ways to the output.
  for (size_t n : {90u, 20u}) {  // with work files and without
    write_file("IN.TXT", joined(std::vector<std::string>(lines.begin(), lines.begin() + n)));
    dos::faulty_services dos(600);
    const auto r = sort_run("IN.TXT", "OUT.TXT", "S(1,6,C,A) PAUS", &dos);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dos.console(), "Ready to create output file\n\rchange diskettes and strike any key\r\n") << n;
    EXPECT_EQ(dos.key_reads(), 1) << n;
  }
}

TEST_F(MergeRunTest, BlockSizeOfZeroIsAnErrorNotAnEmptyOutput) {
  // FIX records of 1 byte in 600 paragraphs: 464 records per pass in 29
  // chunk paragraphs, which 30 strings cannot share.
  std::string input;
  // 30 passes hold 30 * 464 = 13920 records, so 14000 need a 31st and force a merge of 30 strings.
  // Sharing 29 paragraphs among them gives 29 / 30 = 0 for each.
  for (int i = 0; i < 14000; ++i) input.push_back(static_cast<char>('a' + i % 26));
  write_file("IN.DAT", input);
  dos::faulty_services dos(600);
  const auto r = sort_run("IN.DAT", "OUT.DAT", "FILETYPE (FIX,1) S(1,1,C,A)", &dos);
  EXPECT_EQ(r.status, engine::status::kRecordExceedsBlock);
}

}  // namespace
