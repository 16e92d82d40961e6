// The merge of work files on a hand-built run: work files written by the
// test, the engine state set up as run control leaves it before a merge.
#include "engine/order/cascade_merge.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/bytes.h"
#include "engine/core/sort_area.h"
#include "engine/core/status_codes.h"
#include "engine/engine_state.h"
#include "engine/run_control.h"
#include "platform/faulty_dos.h"
#include "tests/support/state_builder.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::file_exists;
using testing_support::read_file;
using testing_support::write_file;

// A record as it lies in a work file. The two numbers travel with the bytes through an
// intermediate merge but do not appear in the final output.
struct work_record {
  std::string bytes;
  uint32_t rrn = 0;
  uint32_t rba = 0;
};

// Each record gets a 10-byte prefix, low bytes first: the length in 2 bytes, then rrn and rba in 4
// each. Nothing separates the records, so the length alone finds the next one. "AA\r\n" becomes 04
// 00, eight bytes of numbers and the 4 characters, 14 bytes in all.
std::string encode(const std::vector<work_record>& records) {
  std::string out;
  for (const auto& r : records) {
    uint8_t prefix[10];
    engine::store_le16(prefix, static_cast<uint16_t>(r.bytes.size()));
    engine::store_le32(prefix + 2, r.rrn);
    engine::store_le32(prefix + 6, r.rba);
    out.append(reinterpret_cast<const char*>(prefix), 10);
    out += r.bytes;
  }
  return out;
}

// The reverse of encode. A last record cut short moves `at` past the end of the file, and a rest
// of fewer than 10 bytes leaves it before the end; the check after the loop reports both.
std::vector<work_record> decode(const std::string& file) {
  std::vector<work_record> out;
  size_t at = 0;
  while (at + 10 <= file.size()) {
    const auto* p = reinterpret_cast<const uint8_t*>(file.data() + at);
    work_record r;
    const uint16_t n = engine::load_le16(p);
    r.rrn = engine::load_le32(p + 2);
    r.rba = engine::load_le32(p + 6);
    r.bytes = file.substr(at + 10, n);
    out.push_back(r);
    at += 10u + n;
  }
  EXPECT_EQ(at, file.size()) << "trailing bytes in a work file";
  return out;
}

// One character for each of the 30 strings: 1 to 9, then A to U. X and Z lie outside the range, so
// the intermediate file (00X) and the kept header (00Z) cannot clash with a string.
const char kSuffixes[] = "123456789ABCDEFGHIJKLMNOPQRSTU";

// `k` counts from 1 to 30: string 1 is SORTWORK.001, string 10 SORTWORK.00A and string 30
// SORTWORK.00U. With user '7' string 1 is SORTWORK.701.
std::string string_name(int k, char user = '0') {
  return std::string("SORTWORK.") + user + "0" + kSuffixes[k - 1];
}

// The state of a run with a SORT statement (one ascending C key on bytes
// 1..key_length) right before its merge.
class MergeTest : public testing_support::ScratchDir {
 protected:
  // Must come before the other helpers, which work through `st_` and `dos_`. A second call
  // replaces the rig and points both at the new one, so a setting made earlier is lost. `output_`
  // is read here; changing it later has no effect on the rig.
  void start(uint16_t free_paragraphs = dos::kDefaultFreeParagraphs, uint16_t record_length = 0) {
    rig_ = std::make_unique<testing_support::engine_rig>(free_paragraphs, "", output_);
    st_ = &rig_->st;
    dos_ = &rig_->services;
    ASSERT_TRUE(rig_->init_ok);
    // The key and the record length have to be set before allocate() lays out the sort area.
    rig_->settings().key(1, 2, engine::kC).record_length(record_length);
    ASSERT_TRUE(rig_->allocate());
  }
  // The rig goes first, while the scratch directory its files lie in is still set up.
  void TearDown() override {
    rig_.reset();
    testing_support::ScratchDir::TearDown();
  }

  // Writes strings 1..n as work files and sets work_file_count.
  void strings(const std::vector<std::vector<work_record>>& all, const std::string& dir = "",
               char user = '0') {
    for (size_t k = 0; k < all.size(); ++k)
      write_file(dir + string_name(static_cast<int>(k + 1), user), encode(all[k]));
    ASSERT_TRUE(rig_->hold_work_files(static_cast<uint16_t>(all.size())));
  }

  // Shrinks the record chunks to `paragraphs` in one chunk, which sets the
  // block size to paragraphs / strings.
  void chunk_paragraphs(uint16_t paragraphs) {
    // Call it after start(), whose allocation it overrides. For example, 6 paragraphs shared by 3
    // strings give blocks of 2 paragraphs, 32 bytes each.
    st_->area.chunks.at(0).paragraphs = paragraphs;
    st_->area.chunks.set_count(1);
  }

  // `intermediate_` is read at each call, so a test can run an intermediate merge and then a final
  // one on the same state. On failure the reason is in `st_->status.code`.
  bool merge() {
    const engine::run_context run = rig_->run();
    return engine::merge_work_files(
        {run, st_->settings, st_->area, st_->input, st_->work_files, st_->output, st_->claim, st_->status},
        intermediate_ ? engine::merge_kind::intermediate : engine::merge_kind::final);
  }

  std::unique_ptr<testing_support::engine_rig> rig_;
  engine::engine_state* st_ = nullptr;
  dos::faulty_services* dos_ = nullptr;
  bool intermediate_ = false;
  std::string output_ = "OUT.TXT";
};

std::vector<work_record> lines(std::initializer_list<const char*> texts) {
  std::vector<work_record> out;
  for (const char* t : texts) out.push_back({std::string(t) + "\r\n", 0, 0});
  return out;
}

TEST_F(MergeTest, TwoStringsMergeIntoTheOutputFileAndAreDeleted) {
  start();
  strings({lines({"AA1", "CC1", "EE1"}), lines({"BB2", "DD2"})});
  st_->output.restart_count();
  st_->output.count_kept(12345);  // the passes' count; the merge starts again from 0
  ASSERT_TRUE(merge()) << st_->status.code;
  EXPECT_EQ(read_file("OUT.TXT"), "AA1\r\nBB2\r\nCC1\r\nDD2\r\nEE1\r\n\x1A");
  EXPECT_EQ(st_->output.records_written(), 5u);
  EXPECT_EQ(st_->status.code, 0);
  EXPECT_FALSE(file_exists("SORTWORK.001"));
  EXPECT_FALSE(file_exists("SORTWORK.002"));
  // A single create: the final merge writes straight to the destination's temporary file, with no
  // work file in between.
  EXPECT_EQ(testing_support::readable_names(dos_->created()),
            std::vector<std::string>{"OUT.TXT (temporary)"});
  EXPECT_EQ(dos_->console(), "");
}

TEST_F(MergeTest, EqualRecordsComeFromTheHighestNumberedStringFirst) {
  start();
  // The key is the first two bytes, so all the AA records tie. String 3 gives its record first,
  // then string 2, then string 1, whose own two records keep their stored order; the letters
  // behind the key play no part.
  strings({lines({"AA1a", "AA1b", "BB1"}), lines({"AA2a", "BB2"}), lines({"AA3a"})});
  ASSERT_TRUE(merge()) << st_->status.code;
  EXPECT_EQ(read_file("OUT.TXT"), "AA3a\r\nAA2a\r\nAA1a\r\nAA1b\r\nBB2\r\nBB1\r\n\x1A");
}

// The straightforward rule: the lowest-numbered string with a record is
// the candidate; a later string replaces it unless the candidate's key is
// strictly less.
std::vector<std::string> linear_merge(std::vector<std::vector<std::string>> s, size_t key_length) {
  std::vector<size_t> at(s.size(), 0);
  std::vector<std::string> out;
  for (;;) {
    int candidate = -1;
    for (size_t k = 0; k < s.size(); ++k) {
      if (at[k] == s[k].size()) continue;
      // The test for a missing candidate comes first, since the comparison would otherwise index
      // with -1. Negating "less" instead of asking for "greater" is what lets a later string win a
      // tie: with AA in strings 1 and 2, string 2 is taken.
      if (candidate < 0 ||
          !(s[candidate][at[candidate]].compare(0, key_length, s[k][at[k]], 0, key_length) < 0))
        candidate = static_cast<int>(k);
    }
    if (candidate < 0) return out;
    out.push_back(s[candidate][at[candidate]++]);
  }
}

TEST_F(MergeTest, SelectionTreePicksWhatTheLinearRulePicks) {
  std::mt19937 rng(2024);
  // The counts lie on and beside powers of two, where a binary tree gains a level, and reach up to
  // 30, the number of suffixes.
  for (int strings_count : {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 29, 30}) {
    for (int round = 0; round < 5; ++round) {
      start();
      // Two letters give 4 different keys, four letters give 16. A string may also come out empty,
      // so work files of no bytes are merged too.
      std::uniform_int_distribution<int> letter(0, round == 0 ? 1 : 3);  // many ties
      std::uniform_int_distribution<int> size(0, 12);
      // In the last two rounds one string is far larger than the others:
      // string 1, as after an intermediate merge, then one in the middle.
      const int large = round < 3 ? -1 : round == 3 ? 0 : strings_count / 2;
      std::vector<std::vector<std::string>> texts(strings_count);
      std::vector<std::vector<work_record>> records(strings_count);
      for (int k = 0; k < strings_count; ++k) {
        const int n = k == large ? 200 : size(rng);
        for (int i = 0; i < n; ++i) {
          std::string key = {static_cast<char>('A' + letter(rng)), static_cast<char>('A' + letter(rng))};
          // The text behind the key names the string and the place in it, so a wrong choice
          // between equal keys shows in the output.
          texts[k].push_back(key + "-" + std::to_string(k + 1) + "." + std::to_string(i) + "\r\n");
        }
        // Each string must be in key order before the merge. The stable sort keeps equal keys in
        // the order they were made, and compares the same two bytes as the merge does.
        std::stable_sort(texts[k].begin(), texts[k].end(), [](const std::string& a, const std::string& b) {
          return a.compare(0, 2, b, 0, 2) < 0;
        });
        for (const auto& t : texts[k]) records[k].push_back({t, 0, 0});
      }
      strings(records);
      ASSERT_TRUE(merge()) << st_->status.code;
      std::string expected;
      for (const auto& t : linear_merge(texts, 2)) expected += t;
      EXPECT_EQ(read_file("OUT.TXT"), expected + "\x1A") << strings_count << " strings, round " << round;
    }
  }
}

TEST_F(MergeTest, RecordsAcrossAndAtBlockEndsAreMergedWhole) {
  // Block sizes of 2 to 12 paragraphs (32 to 192 bytes) per string, records
  // of every length that fits a block, so that records end exactly at, just
  // before and just after block ends and blocks are re-read at every kind
  // of offset.
  for (uint16_t block = 2; block <= 12; ++block) {
    for (int strings_count : {1, 3}) {
      start();
      chunk_paragraphs(static_cast<uint16_t>(block * strings_count));
      std::mt19937 rng(block * 31u + static_cast<unsigned>(strings_count));
      // The longest record fills a block together with its 10-byte prefix: in a block of 2
      // paragraphs 32 - 10 = 22 bytes. One byte more would be refused as longer than a block.
      const int longest = block * 16 - 10;
      std::uniform_int_distribution<int> length(3, longest);
      std::vector<std::vector<work_record>> all(strings_count);
      std::vector<std::string> everything;
      for (int k = 0; k < strings_count; ++k) {
        for (int i = 0; i < 40; ++i) {
          char key[16];
          // The keys are dealt out in turn: with three strings, string 1 gets 000, 003, 006 and
          // string 2 gets 001, 004. Each string is therefore already in order, no key occurs
          // twice, and a plain sort of all records gives the one right result.
          std::snprintf(key, sizeof key, "%03d", i * strings_count + k);
          std::string r = key + std::string(static_cast<size_t>(length(rng)) - 3, static_cast<char>('a' + k));
          all[k].push_back({r, static_cast<uint32_t>(i), 0});
          everything.push_back(r);
        }
      }
      // start() sets a key of two bytes. With that, 000, 001 and 002 would tie and come out
      // highest string first, so the key is widened to all three digits.
      st_->settings.keys.at(0).length = 3;
      strings(all);
      ASSERT_TRUE(merge()) << "block " << block << ": " << st_->status.code;
      std::sort(everything.begin(), everything.end());
      std::string expected;
      for (const auto& r : everything) expected += r;
      EXPECT_EQ(read_file("OUT.TXT"), expected + "\x1A") << "block of " << block << " paragraphs";
    }
  }
}

TEST_F(MergeTest, RecordEndingExactlyAtTheBlockEndAndOneCrossingIt) {
  start();
  chunk_paragraphs(2);  // one string, blocks of 32 bytes
  // 10 + 22 = 32: the first record fills the block exactly; the next ones
  // (10 + 12 bytes) start at 32 and 54, the second crossing the end at 64.
  const std::string a = testing_support::joined("A", std::string(21, 'x'));
  const std::string b = testing_support::joined("B", std::string(11, 'y'));
  const std::string c = testing_support::joined("C", std::string(11, 'z'));
  // The last record starts at 32 + 22 + 22 = 76, so it is found only if the place in the file is
  // still right after the record that crosses the block end.
  std::vector<work_record> s = {{a, 1, 0}, {b, 2, 0}, {c, 3, 0}, {"D", 4, 0}};
  strings({s});
  ASSERT_TRUE(merge()) << st_->status.code;
  EXPECT_EQ(read_file("OUT.TXT"), testing_support::joined(a, b, c, "D\x1A"));
}

TEST_F(MergeTest, IntermediateMergeBecomesStringOneWithItsRecordNumbers) {
  start();
  rig_->settings().mark(engine::kStmtPaus);  // no prompt for a work file
  std::vector<std::vector<work_record>> all(30);
  std::vector<work_record> expected;
  for (int k = 0; k < 30; ++k) {
    for (int i = 0; i < 3; ++i) {
      char key[16];
      // The keys run from 00 to 89 without repeats: string 1 holds 00, 30 and 60, string 2 holds
      // 01, 31 and 61. Ties play no part, and sorting by the whole text gives the order of the
      // merge.
      std::snprintf(key, sizeof key, "%02d", (i * 30 + k) % 90);
      // Each record has its own pair of numbers, and the high bytes of the second are not zero, so
      // a number that is mixed up or cut to 16 bits is noticed.
      all[k].push_back({std::string(key) + "-" + std::to_string(k), static_cast<uint32_t>(1000 * k + i),
                        static_cast<uint32_t>(0xABCD0000u + static_cast<uint32_t>(k * 7 + i))});
    }
    std::sort(all[k].begin(), all[k].end(),
              [](const work_record& a, const work_record& b) { return a.bytes < b.bytes; });
    expected.insert(expected.end(), all[k].begin(), all[k].end());
  }
  std::sort(expected.begin(), expected.end(),
            [](const work_record& a, const work_record& b) { return a.bytes < b.bytes; });
  strings(all);
  intermediate_ = true;
  ASSERT_TRUE(merge()) << st_->status.code;

  // The 30 strings have become one, and the count tells the next merge so.
  EXPECT_EQ(st_->work_files.count, 1);
  EXPECT_EQ(st_->output.records_written(), 90u);
  EXPECT_FALSE(file_exists("SORTWORK.00X"));
  EXPECT_FALSE(file_exists("OUT.TXT"));
  // Starts at 2, since SORTWORK.001 exists again: it now holds the merge of all the strings.
  for (int k = 2; k <= 30; ++k) EXPECT_FALSE(file_exists(string_name(k))) << k;
  const std::vector<work_record> got = decode(read_file("SORTWORK.001"));
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].bytes, expected[i].bytes);
    EXPECT_EQ(got[i].rrn, expected[i].rrn);
    EXPECT_EQ(got[i].rba, expected[i].rba);
  }
  // The merge is written as SORTWORK.00X, because string 1 is still being read, and gets the name
  // of string 1 once the old file is gone.
  EXPECT_EQ(dos_->created(), std::vector<std::string>{"SORTWORK.00X"});
  EXPECT_EQ(dos_->console(), "");
  EXPECT_EQ(dos_->key_reads(), 0);
}

TEST_F(MergeTest, UserCharacterAndWorkDriveNameTheFiles) {
  std::filesystem::create_directory("drive_b");
  const std::string drive = std::filesystem::absolute("drive_b").string();
  testing_support::ScopedEnv env("SORTRUN_DRIVE_B", drive.c_str());
  start();
  rig_->settings().user('7').work_drive('B');

  strings({lines({"AA", "CC"}), lines({"BB"}), lines({"DD"})}, "drive_b/", '7');
  intermediate_ = true;
  ASSERT_TRUE(merge()) << st_->status.code;
  EXPECT_EQ(dos_->created(), std::vector<std::string>{"B:SORTWORK.70X"});
  EXPECT_EQ(read_file("drive_b/SORTWORK.701"), encode(lines({"AA", "BB", "CC", "DD"})));
  EXPECT_FALSE(file_exists("drive_b/SORTWORK.702"));
  EXPECT_FALSE(file_exists("drive_b/SORTWORK.703"));
  EXPECT_FALSE(file_exists("drive_b/SORTWORK.70X"));

  write_file("drive_b/SORTWORK.702", encode(lines({"AB"})));
  ASSERT_TRUE(st_->work_files.strings[0].is_open());  // the merged string, open from the merge
  ASSERT_TRUE(st_->work_files.strings[1].open(*dos_, "B:SORTWORK.702", dos::open_mode::read_write));
  st_->work_files.count = 2;
  intermediate_ = false;
  ASSERT_TRUE(merge()) << st_->status.code;
  EXPECT_EQ(read_file("OUT.TXT"), "AA\r\nAB\r\nBB\r\nCC\r\nDD\r\n\x1A");
  EXPECT_FALSE(file_exists("drive_b/SORTWORK.701"));
  EXPECT_FALSE(file_exists("drive_b/SORTWORK.702"));
}

TEST_F(MergeTest, FinalMergeShowsTheDiskettePromptOnceBeforeCreatingTheOutput) {
  start();
  rig_->settings().mark(engine::kStmtPaus);
  strings({lines({"AA"}), lines({"BB"})});
  // With the create failing, the prompt and the key read below can only have come before it.
  dos_->fail_nth(dos::service_call::create, 1);  // the prompt comes before the create
  EXPECT_FALSE(merge());
  EXPECT_EQ(st_->status.code, engine::status::kCreateDestination);
  EXPECT_EQ(dos_->console(), "Ready to create output file\n\rchange diskettes and strike any key\r\n");
  EXPECT_EQ(dos_->key_reads(), 1);
  EXPECT_EQ(dos_->keyboard_flushes(), 1);
}

TEST_F(MergeTest, KeptDbaseHeaderGetsTheRecordCountOfTheMerge) {
  start();
  rig_->settings().type(engine::kDB3);
  rig_->settings().keep_header();
  std::string header(33, '\0');
  header[0] = 3;
  header[4] = 99;  // count field, bytes 4..7, replaced by the merge's count
  header[32] = 0x0D;
  write_file("SORTWORK.00Z", header);
  ASSERT_TRUE(rig_->hold_header_work_file());
  strings({lines({"AA", "CC"}), lines({"BB"})});
  st_->output.restart_count();
  st_->output.count_kept(70000);
  ASSERT_TRUE(merge()) << st_->status.code;
  std::string expected = header;
  expected[4] = 3;
  expected += "AA\r\nBB\r\nCC\r\n\x1A";
  EXPECT_EQ(read_file("OUT.TXT"), expected);
  EXPECT_TRUE(file_exists("SORTWORK.00Z"));  // run control deletes it at the very end
}

TEST_F(MergeTest, RecordLongerThanABlockFails246) {
  start();
  chunk_paragraphs(4);  // two strings: blocks of 32 bytes
  // With its prefix the first record takes 10 + 22 = 32 bytes and just fits; the second takes 33.
  strings({{{std::string(22, 'A'), 0, 0}}, {{std::string(23, 'B'), 0, 0}}});
  EXPECT_FALSE(merge());
  EXPECT_EQ(st_->status.code, engine::status::kRecordExceedsBlock);
  EXPECT_TRUE(file_exists("SORTWORK.001"));
  EXPECT_TRUE(file_exists("SORTWORK.002"));
}

TEST_F(MergeTest, BlockSizeOfZeroFails246InsteadOfLosingTheRecords) {
  // 600 free paragraphs and 1-byte records leave 29 chunk paragraphs, less
  // than one per string for 30 strings.
  start(600, 1);
  // Adding 0 passes an int value to the macro instead of a reference to the field. The
  // precondition matters: 29 / 30 is 0 in whole numbers, while one more paragraph would give each
  // string a block of 16 bytes, enough for these records.
  ASSERT_EQ(st_->area.chunks[0].paragraphs + 0, 29);
  std::vector<std::vector<work_record>> all(30, {{"x", 0, 0}});
  strings(all);
  EXPECT_FALSE(merge());
  EXPECT_EQ(st_->status.code, engine::status::kRecordExceedsBlock);
  for (int k = 1; k <= 30; ++k) EXPECT_TRUE(file_exists(string_name(k))) << k;
}

TEST_F(MergeTest, MergedRecordLargerThanTheEmptyOutputBufferFails315) {
  start();
  const std::string long_line = "BB" + std::string(40, 'b');
  strings({lines({"AA"}), lines({long_line.c_str()})});
  // Set after start(), in place of the allocated size. "AA" with its line end takes 4 bytes and is
  // counted; the second record takes 44 and would not fit even after the buffer is emptied.
  st_->area.output_buffer_size = 32;
  EXPECT_FALSE(merge());
  EXPECT_EQ(st_->status.code, engine::status::kMergedRecordExceedsBuffer);
  EXPECT_EQ(st_->output.records_written(), 1u);
  EXPECT_TRUE(file_exists("SORTWORK.001"));
}

// Failing services and the status each one gives; the work files stay.
struct service_case {
  const char* name;
  dos::service_call service;
  int nth;
  const char* name_part;
  uint8_t intermediate;
  uint16_t status;
};

// The parameters are added to the fixture of the other tests, so each case runs on the same
// helpers.
class MergeServiceFailure : public MergeTest, public ::testing::WithParamInterface<service_case> {};

TEST_P(MergeServiceFailure, GivesItsStatusAndKeepsTheWorkFiles) {
  const service_case& c = GetParam();
  start();
  strings({lines({"AA", "CC"}), lines({"BB", "DD"})});
  intermediate_ = c.intermediate;
  // Must follow start(), which creates the services that are to fail.
  dos_->fail_nth(c.service, c.nth, c.name_part);
  EXPECT_FALSE(merge());
  EXPECT_EQ(st_->status.code, c.status);
  // A failed merge still has to let go of its output, whichever call failed.
  EXPECT_FALSE(st_->output.is_open());
  if (c.service == dos::service_call::rename) {
    // Both strings were merged and deleted; their merge stays under its name.
    EXPECT_EQ(read_file("SORTWORK.00X"), encode(lines({"AA", "BB", "CC", "DD"})));
  } else {
    // Holds for a failed delete too: when SORTWORK.001 cannot be deleted, the merge stops and
    // SORTWORK.002 is not touched.
    EXPECT_TRUE(file_exists("SORTWORK.001"));
    EXPECT_TRUE(file_exists("SORTWORK.002"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, MergeServiceFailure,
    ::testing::Values(service_case{"create_output", dos::service_call::create, 1, "", 0, 210},
                      service_case{"create_intermediate", dos::service_call::create, 1, "SORTWORK.00X", 1,
                                   210},
                      service_case{"read_block", dos::service_call::read_at, 2, "", 0, 313},
                      service_case{"flush_output", dos::service_call::write, 1, "", 0, 240},
                      service_case{"trailer", dos::service_call::write, 2, "", 0, 321},
                      service_case{"close_destination", dos::service_call::close, 1, "", 0, 231},
                      service_case{"close_work_file", dos::service_call::close, 2, "", 0, 311},
                      service_case{"delete_work_file", dos::service_call::remove, 1, "SORTWORK.001", 0, 312},
                      service_case{"rename_to_string_one", dos::service_call::rename, 1, "", 1, 310}),
    [](const ::testing::TestParamInfo<service_case>& p) { return std::string(p.param.name); });

TEST_F(MergeTest, ShortBlockBeforeTheEndOfTheFileFails314) {
  // Blocks of 64 bytes; the first read of string 1 brings only 30 bytes
  // although the file goes on. The record in it is merged, advancing past
  // it fails.
  start();
  chunk_paragraphs(4);
  std::vector<work_record> s1;
  // Each record takes 10 + 12 = 22 bytes, 132 for the six. The 30 bytes of the short read hold the
  // first one whole and 8 bytes of the next, less than a prefix.
  for (int i = 0; i < 6; ++i) s1.push_back({testing_support::joined("A", i, std::string(10, '.')), 0, 0});
  strings({s1});
  dos_->short_nth(dos::service_call::read_at, 1, 30);
  EXPECT_FALSE(merge());
  EXPECT_EQ(st_->status.code, engine::status::kShortWorkBlock);
  EXPECT_EQ(st_->output.records_written(), 1u);
  EXPECT_TRUE(file_exists("SORTWORK.001"));
}

// The merge reads the strings through the handles they were written with:
// files at their names that the run did not write (or that someone put
// there in place of them) are not opened, and the merge fails with 229.
TEST_F(MergeTest, WorkFilesAreNeverReopenedByName) {
  start();
  write_file("SORTWORK.001", encode(lines({"AA"})));
  write_file("SORTWORK.002", encode(lines({"BB"})));
  ASSERT_TRUE(st_->work_files.strings[0].open(*dos_, "SORTWORK.001", dos::open_mode::read_write));
  st_->work_files.count = 2;  // string 2 was never written by the run
  EXPECT_FALSE(merge());
  EXPECT_EQ(st_->status.code, engine::status::kOpenWorkFile);
  EXPECT_EQ(std::string(st_->status.facts.file), "SORTWORK.002");
  EXPECT_TRUE(dos_->created().empty());
  EXPECT_EQ(read_file("SORTWORK.002"), encode(lines({"BB"})));
}

TEST_F(MergeTest, TruncatedWorkFileIsAnErrorNotARecord) {
  start();
  std::string file = encode(lines({"AA", "BB"}));
  file.resize(file.size() - 3);  // the last record lost its end
  write_file("SORTWORK.001", file);
  write_file("SORTWORK.002", encode(lines({"CC"})));
  ASSERT_TRUE(rig_->hold_work_files(2));
  EXPECT_FALSE(merge());
  EXPECT_EQ(st_->status.code, engine::status::kReadWorkBlock);
}

TEST_F(MergeTest, DiskettePromptText) {
  start();
  engine::diskette_pause(*dos_);
  // The first line ends with line feed before carriage return, the second the other way round; the
  // text is compared as it stands. It is the same text a final merge shows under PAUS.
  EXPECT_EQ(dos_->console(), "Ready to create output file\n\rchange diskettes and strike any key\r\n");
  EXPECT_EQ(dos_->keyboard_flushes(), 1);
  EXPECT_EQ(dos_->key_reads(), 1);
}

// A neighbour who swaps a written work file for a link to another file
// between its writing and the merge: the merge reads what the run wrote,
// through the handle it wrote it with, and never the link's target.
class swapping_services : public dos::faulty_services {
 public:
  using dos::faulty_services::faulty_services;
  bool read_at(uint16_t handle, uint32_t position, void* buffer, uint16_t count, uint16_t& got) override {
    if (!swapped_) {  // the merge's first block read: every string is written
      swapped_ = true;
      std::filesystem::remove("SORTWORK.001");
      std::filesystem::create_symlink("SECRET.TXT", "SORTWORK.001");
    }
    return dos::faulty_services::read_at(handle, position, buffer, count, got);
  }
  bool swapped_ = false;
};

TEST_F(MergeTest, AWorkFileSwappedForALinkBeforeTheMergeIsNotRead) {
  std::string lines;
  std::vector<std::string> sorted;
  for (int i = 0; i < 400; ++i) {
    sorted.push_back(std::to_string(100000 + (i * 37) % 400) + "..\r\n");
    lines += sorted.back();
  }
  std::sort(sorted.begin(), sorted.end());
  write_file("IN.TXT", lines);
  // Work records of a line that sorts first, should the link be read.
  write_file("SECRET.TXT", encode({{"000000 secret\r\n", 0, 0}}));
  const std::string secret = read_file("SECRET.TXT");
  swapping_services services(600);
  const testing_support::run_result r =
      testing_support::sort_run("IN.TXT", "OUT.TXT", "S(1,6,C,A)", &services);
  ASSERT_TRUE(services.swapped_);  // the run merged work files
  EXPECT_EQ(r.status, 0);
  std::string expected;
  for (const std::string& l : sorted) expected += l;
  EXPECT_EQ(read_file("OUT.TXT"), expected + "\x1a");
  EXPECT_EQ(read_file("SECRET.TXT"), secret);
  EXPECT_FALSE(std::filesystem::is_symlink("SORTWORK.001"));  // the merge removed its name
}

}  // namespace
