// Whole runs merged by the total order against the same runs through the
// cascade of work files: the output file, the count and the status must
// be the same byte for byte, whatever the memory, the threads, the budget
// for kept runs, the keys, the file type, selection and reformatting. The
// total-order runs must not touch a work file (unless the cascade takes over to
// fail as it would) and must leave no temporary file behind, also when a
// temporary file fails.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/run_options.h"
#include "engine/core/status_codes.h"
#include "engine/run_sort.h"
#include "platform/faulty_dos.h"
#include "tests/engine/output/dbase_files.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::file_exists;
using testing_support::read_file;
using testing_support::write_file;

struct outcome {
  std::string output;  // "(none)" when the run left no output file
  int16_t count = 0;
  int16_t status = 0;
  uint32_t full_count = 0;
  std::vector<std::string> created;
};

outcome run(dos::faulty_services& dos, const engine::run_options& options, const std::string& input,
            const std::string& control) {
  std::remove("OUT.DAT");
  outcome o;
  engine::run_sort_with(dos, options, input.c_str(), "OUT.DAT", control.c_str(), &o.count, &o.status,
                        &o.full_count);
  o.output = file_exists("OUT.DAT") ? read_file("OUT.DAT") : "(none)";
  o.created = dos.created();
  return o;
}

outcome cascade(uint16_t paragraphs, const std::string& input, const std::string& control) {
  dos::faulty_services dos(paragraphs);
  return run(dos, engine::run_options{}, input, control);
}

engine::run_options total_order(uint16_t threads, uint64_t memory) {
  engine::run_options o;
  o.merge = engine::merge_schedule::total_order;
  o.threads = threads;
  o.memory_bytes = memory;
  return o;
}

bool is_temporary(const std::string& name) {
  const std::string base = name.substr(name.find(':') == std::string::npos ? 0 : name.find(':') + 1);
  return base.size() == 12 && base.rfind("SORT", 0) == 0 && base.substr(8) == ".TMP";
}

// Work files and temporary files in a folder.
std::vector<std::string> engine_files_in(const std::string& dir = ".") {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("SORTWORK.", 0) == 0 || is_temporary(name)) found.push_back(name);
  }
  return found;
}

size_t count_created(const outcome& o, bool (*which)(const std::string&)) {
  return static_cast<size_t>(std::count_if(o.created.begin(), o.created.end(), which));
}

bool is_work_file(const std::string& name) { return name.find("SORTWORK.") != std::string::npos; }

// The total-order variants every run is tried with: one thread and the smallest
// budget (runs spilled and merged in several levels), a few threads with a
// small budget, many threads with everything in memory (the final merge
// in parts), and many threads with the smallest budget (no room for the
// merges in memory: every pass spilled as it comes).
const std::vector<engine::run_options>& variants() {
  static const std::vector<engine::run_options> all = {total_order(1, 64 * 1024), total_order(4, 1 << 20),
                                                       total_order(6, 256u << 20),
                                                       total_order(15, 64 * 1024)};
  return all;
}

// The work files a run left (a failed run leaves them on disk), by name,
// removed from the folder.
std::vector<std::pair<std::string, std::string>> take_work_files() {
  std::vector<std::pair<std::string, std::string>> left;
  for (const std::string& name : engine_files_in())
    if (is_work_file(name) && name.find(".LCK") == std::string::npos)
      left.emplace_back(name, read_file(name));
  std::sort(left.begin(), left.end());
  for (const std::string& name : engine_files_in()) std::remove(name.c_str());
  return left;
}

class TotalOrderScheduleTest : public testing_support::ScratchDir {
 protected:
  // Runs the input both ways and expects the same result; the total-order
  // runs keep off the work files unless the cascade takes over, and then
  // leave the very work files the cascade leaves when it fails.
  void expect_same(uint16_t paragraphs, const std::string& input, const std::string& control,
                   const std::string& what, const std::vector<engine::run_options>& tried = variants()) {
    const outcome reference = cascade(paragraphs, input, control);
    const auto reference_left = take_work_files();
    for (const engine::run_options& options : tried) {
      dos::faulty_services dos(paragraphs);
      const outcome o = run(dos, options, input, control);
      const std::string label = what + ", " + std::to_string(options.threads) + " threads, budget " +
                                std::to_string(options.memory_bytes);
      ASSERT_EQ(o.status, reference.status) << label;
      ASSERT_EQ(o.full_count, reference.full_count) << label;
      ASSERT_EQ(o.count, reference.count) << label;
      ASSERT_TRUE(o.output == reference.output) << label << ": the output differs";
      if (reference.status == 0) {
        EXPECT_EQ(count_created(o, is_work_file), 0u) << label;
      }
      for (const std::string& left : engine_files_in())
        EXPECT_FALSE(is_temporary(left)) << label << ": " << left << " left behind";
      const auto left = take_work_files();
      ASSERT_EQ(left.size(), reference_left.size()) << label << ": work files left";
      for (size_t k = 0; k < left.size(); ++k) {
        EXPECT_EQ(left[k].first, reference_left[k].first) << label;
        EXPECT_TRUE(left[k].second == reference_left[k].second)
            << label << ": " << left[k].first << " differs";
      }
    }
  }
};

// ---- random runs of every key type -------------------------------------

const char* const kTypeNames[] = {"ALP", "ALT", "BIN", "BR6", "BR1", "C", "DP", "DFP",
                                  "E",   "I",   "N",   "P",   "SP",  "T", "W",  "Z"};

// A byte from a small alphabet, so that keys tie often and signs vary.
char sample_byte(std::mt19937& rng) {
  static const char kBytes[] = {'\x00', '\x01', '\x7F', '\x80', '\xFF', '-', ' ',
                                '+',    '.',    '0',    '5',    '9',    'a', 'B'};
  return kBytes[std::uniform_int_distribution<size_t>(0, sizeof kBytes - 1)(rng)];
}

std::string digits_field(std::mt19937& rng, int width) {
  std::string f;
  for (int i = 0; i < width; ++i) {
    const int r = std::uniform_int_distribution<int>(0, 9)(rng);
    f += r == 0 ? ' ' : r == 1 ? '-' : r == 2 ? '.' : static_cast<char>('0' + r % 4);
  }
  return f;
}

void write_collating_file() {
  std::string c(265, '\0');
  c[0] = static_cast<char>(0xAC);
  for (int b = 0; b < 256; ++b) c[9 + static_cast<size_t>(b)] = static_cast<char>(b % 7 == 0 ? 0 : 1 + b % 5);
  write_file("COLL.ALT", c);
}

// Fixed records of 24 bytes, keys of every type at fixed positions.
void random_fixed_run(std::mt19937& rng, std::string& input, std::string& control) {
  const int records = std::uniform_int_distribution<int>(40, 9000)(rng);
  input.clear();
  for (int r = 0; r < records; ++r) {
    std::string rec;
    for (int i = 0; i < 12; ++i) rec += sample_byte(rng);
    rec += digits_field(rng, 12);
    input += rec;
  }
  write_file("IN.DAT", input);
  std::string keys;
  const int n = std::uniform_int_distribution<int>(1, 4)(rng);
  for (int k = 0; k < n; ++k) {
    const int type = std::uniform_int_distribution<int>(0, 15)(rng);
    const bool numeric_text = type == 10 || type == 13;
    const int length = type == 6 ? 8 : type == 12 ? 4 : std::uniform_int_distribution<int>(1, 6)(rng);
    const int position = numeric_text ? 13 + std::uniform_int_distribution<int>(0, 12 - length)(rng)
                                      : 1 + std::uniform_int_distribution<int>(0, 24 - length)(rng);
    keys += (k ? ", " : "") + std::to_string(position) + "," + std::to_string(length) + "," +
            kTypeNames[type] + (std::uniform_int_distribution<int>(0, 1)(rng) ? ",D" : ",A");
  }
  control = "ALTS (COLL.ALT) FILE (FIX, 24) S(" + keys + ")";
  if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) control += " OUTR (RRN, 1,24, RBA)";
}

// Text lines of varying length: fields clipped at the line end, #n keys
// of the types that compare each field alone, selection, reformatting.
void random_text_run(std::mt19937& rng, std::string& input, std::string& control) {
  const int records = std::uniform_int_distribution<int>(40, 12000)(rng);
  input.clear();
  for (int r = 0; r < records; ++r) {
    std::string line;
    const int fields = std::uniform_int_distribution<int>(1, 4)(rng);
    for (int f = 0; f < fields; ++f) {
      if (f) line += ',';
      const int len = std::uniform_int_distribution<int>(0, 12)(rng);
      for (int i = 0; i < len; ++i) line += "abAB 09-."[std::uniform_int_distribution<int>(0, 8)(rng)];
    }
    input += line + "\r\n";
  }
  write_file("IN.DAT", input);
  static const char* const kTextTypes[] = {"C", "ALP", "ALT", "N", "SP", "DP", "I", "W"};
  std::string keys;
  const int n = std::uniform_int_distribution<int>(1, 3)(rng);
  for (int k = 0; k < n; ++k) {
    const int type = std::uniform_int_distribution<int>(0, 7)(rng);
    // #n keys of N, I and W would take the cascade.
    const bool delimited = type != 3 && type < 6 && std::uniform_int_distribution<int>(0, 2)(rng) == 0;
    const std::string where =
        delimited ? testing_support::joined("#", std::uniform_int_distribution<int>(1, 4)(rng))
                  : std::to_string(std::uniform_int_distribution<int>(1, 30)(rng)) + "," +
                        std::to_string(std::uniform_int_distribution<int>(1, 8)(rng));
    keys += (k ? ", " : "") + where + "," + kTextTypes[type] +
            (std::uniform_int_distribution<int>(0, 1)(rng) ? ",D" : ",A");
  }
  control = "ALTS (COLL.ALT) S(" + keys + ")";
  const int extra = std::uniform_int_distribution<int>(0, 3)(rng);
  if (extra == 1) control += " OMIT (1,1,C,EQ,a)";
  if (extra == 2) control += " INCL (2,1,C,NE,b) OUTR (ARRN, \" \", 1,E)";
  if (extra == 3) control += " OUTR (3,6, RRN, CRLF)";
}

TEST_F(TotalOrderScheduleTest, RandomRunsOfEveryKeyTypeGiveTheCascadesBytes) {
  write_collating_file();
  std::mt19937 rng(20261224);
  const uint16_t kParagraphs[] = {600, 601, 700, 1000, 2500, 6250, 46561};
  for (int round = 0; round < 40; ++round) {
    std::string input, control;
    if (round % 2 == 0) random_fixed_run(rng, input, control);
    else random_text_run(rng, input, control);
    const uint16_t paragraphs = kParagraphs[std::uniform_int_distribution<size_t>(0, 6)(rng)];
    expect_same(paragraphs, "IN.DAT", control,
                "round " + std::to_string(round) + " '" + control + "' at " + std::to_string(paragraphs));
  }
}

// A positioned I, W, SP or DP key shorter than its type's width reads the
// record's following bytes (and zeros behind the record's end), in the
// cascade and in the merge by the total order alike; so do conditions.
TEST_F(TotalOrderScheduleTest, ShortLayoutKeysReadTheRecordsFollowingBytes) {
  struct short_key_case {
    std::string records;
    const char* control;
    std::string expected;
  };
  const std::string one(std::string("\x01\x00\x00\x00", 4));
  const std::string minus(std::string("\x01\x00\x00\x80", 4));  // negative as 4 bytes
  const std::string two(std::string("\x02\x00\x00\x00", 4));
  const std::string big(std::string("\x01\x00\x00\x01", 4));  // 16,777,217
  const std::string sp_one(std::string("\x00\x00\x00\x81", 4));
  const std::string sp_two(std::string("\x00\x00\x00\x82", 4));
  const std::string dp_one(std::string("\x00\x00\x00\x00\x00\x00\x00\x81", 8));
  const std::string dp_two(std::string("\x00\x00\x00\x00\x00\x00\x00\x82", 8));
  const short_key_case cases[] = {
      {one + minus, "FILETYPE (FIX, 4) SORT (1,3,I,A)", minus + one},
      {one + minus, "FILETYPE (FIX, 4) SORT (1,3,I,D)", one + minus},
      {one + minus, "FILETYPE (FIX, 4) SORT (1,1,W,D)", minus + one},
      {big + two, "FILETYPE (FIX, 4) SORT (1,1,W,A)", two + big},
      {sp_two + sp_one, "FILETYPE (FIX, 4) SORT (1,2,SP,A)", sp_one + sp_two},
      {dp_two + dp_one, "FILETYPE (FIX, 8) SORT (1,4,DP,A)", dp_one + dp_two},
      // Behind the record's end the bytes read as 0: at position 3 of a
      // 4-byte record the high half of the value is zero.
      {minus + one, "FILETYPE (FIX, 4) SORT (3,1,I,A)", one + minus},
      {one + minus, "FILETYPE (FIX, 4) INCL (1,3,I,LT,1)", minus},
      {one + minus + two, "FILETYPE (FIX, 4) OMIT (1,1,I,EQ,1)", minus + two},
  };
  std::vector<std::string> records;
  for (const short_key_case& c : cases) {
    write_file("IN.DAT", c.records);
    const outcome reference = cascade(46561, "IN.DAT", c.control);
    EXPECT_EQ(reference.status, 0) << c.control;
    EXPECT_TRUE(reference.output == c.expected) << c.control;
    expect_same(46561, "IN.DAT", c.control, c.control);
  }
  // Many records, spilled: the merge's order is the cascade's.
  std::mt19937 rng(18);
  std::string input;
  for (int i = 0; i < 20000; ++i)
    for (int b = 0; b < 8; ++b) input += static_cast<char>(sample_byte(rng));
  write_file("IN.DAT", input);
  for (const char* control :
       {"FILETYPE (FIX, 8) SORT (2,3,I,A, 1,1,W,D)", "FILETYPE (FIX, 8) SORT (6,2,SP,D)",
        "FILETYPE (FIX, 8) SORT (3,5,DP,A, 1,2,W,A)"})
    expect_same(600, "IN.DAT", control, control);
}

// Every key type alone and before a character key, on 1, 2 and 15 threads
// with a budget so small that the runs go to temporary files: the bytes of
// the cascade (whose passes sort by the same key prefixes, checked against
// the plain comparison in sort_pass_test).
TEST_F(TotalOrderScheduleTest, EveryKeyTypeOnOneTwoAndFifteenThreadsWithSpills) {
  write_collating_file();
  const std::vector<engine::run_options> tried = {total_order(1, 64 * 1024), total_order(2, 64 * 1024),
                                                  total_order(15, 64 * 1024)};
  std::mt19937 rng(15);
  std::string input;
  for (int r = 0; r < 6000; ++r) {
    std::string rec;
    for (int i = 0; i < 12; ++i) rec += sample_byte(rng);
    rec += digits_field(rng, 12);
    input += rec;
  }
  write_file("IN.DAT", input);
  for (int type = 0; type < 16; ++type) {
    const bool numeric_text = type == 10 || type == 13;
    const std::string where = numeric_text ? "14,9," : "3,5,";
    const std::string name = kTypeNames[type];
    for (const std::string& keys : {where + name + ",A", where + name + ",D, 1,2,C,A"})
      expect_same(600, "IN.DAT", "ALTS (COLL.ALT) FILE (FIX, 24) S(" + keys + ")", name + " " + keys, tried);
  }
}

// The fill reads each pass into a block that a worker then sorts in place
// while the next pass goes into another block. Records of varying length
// are cut at the end of every chunk and of every pass (and read again at
// the next one), the next input file's data follows in the same chunk,
// the selection drops records before the hand-off: on 1, 2 and 15 threads,
// spilled, the output is the cascade's byte for byte.
TEST_F(TotalOrderScheduleTest, PassesHandedToTheWorkersInTheirBlocksGiveTheCascadesBytes) {
  enum class framing { crlf_line, fixed_37, ci_word, ms_word, cs_word, delimited };
  struct hand_off_case {
    const char* what;
    framing form;
    const char* control;
    bool two_files;
  };
  const hand_off_case cases[] = {
      {"text lines, character keys", framing::crlf_line, "S(3,5,C,D, 1,2,C,A)", false},
      {"text lines of two files, numeric key, selection", framing::crlf_line,
       "S(2,6,N,A) OMIT (1,1,C,EQ,\"a\")", true},
      {"fixed records of two files, integer, word, packed and binary keys", framing::fixed_37,
       "FILE (FIX, 37) S(5,4,I,D, 9,2,W,A, 11,3,P,A, 14,2,BIN,D)", true},
      {"self-counting words, letters key", framing::ci_word, "FILE (CI) S(3,6,ALP,A)", false},
      {"low-first words, integer and character keys", framing::ms_word, "FILE (MS) S(3,3,I,A, 6,4,C,D)",
       false},
      {"high-first words, word key", framing::cs_word, "FILE (CS) S(3,4,W,D)", false},
      {"delimited records, floating key", framing::delimited, "FILE (GP (59) (35 35)) S(1,8,DP,A)", false},
  };
  const std::vector<engine::run_options> tried = {total_order(1, 64 * 1024), total_order(2, 64 * 1024),
                                                  total_order(15, 64 * 1024), total_order(15, 256u << 20)};
  std::mt19937 rng(1818);
  const auto record = [&](framing form) {
    const int n = form == framing::fixed_37 ? 37 : std::uniform_int_distribution<int>(1, 100)(rng);
    std::string data;
    for (int i = 0; i < n; ++i) data += sample_byte(rng);
    if (form == framing::crlf_line || form == framing::delimited) {
      for (char& c : data)
        if (c == '\r' || c == ';' || c == '\x1A') c = 'r';
    }
    const auto low = static_cast<char>((n + (form == framing::ci_word ? 2 : 0)) & 0xFF);
    const auto high = static_cast<char>((n + (form == framing::ci_word ? 2 : 0)) >> 8);
    switch (form) {
      case framing::crlf_line: return data + "\r\n";
      case framing::fixed_37: return data;
      case framing::ci_word:
      case framing::ms_word: return std::string{low, high} + data;
      case framing::cs_word: return std::string{high, low} + data;
      case framing::delimited: return data + ";";
    }
    return data;
  };
  for (const hand_off_case& c : cases) {
    for (const char* file : {"IN.DAT", "IN2.DAT"}) {
      std::string input;
      for (int r = 0; r < 2500; ++r) input += record(c.form);
      write_file(file, input);
    }
    const char* const names = c.two_files ? "IN.DAT+IN2.DAT" : "IN.DAT";
    for (const uint16_t paragraphs : {uint16_t{600}, uint16_t{1000}}) {
      const std::string what = std::string(c.what) + " at " + std::to_string(paragraphs);
      // The cascade succeeds, so the runs must keep off its work files.
      ASSERT_EQ(cascade(paragraphs, names, c.control).status, 0) << what;
      expect_same(paragraphs, names, c.control, what, tried);
    }
  }
}

// 80-byte lines and the keys of the evaluation's second runs, at pass
// counts around the cascade's intermediate merges (50 lines a pass at 600
// paragraphs) and in the hundreds.
TEST_F(TotalOrderScheduleTest, PassCountsAroundTheIntermediateMerges) {
  std::mt19937 rng(7);
  for (int lines : {99, 100, 1450, 1500, 1501, 1550, 2950, 3000, 3001, 15000}) {
    std::string input;
    for (int i = 0; i < lines; ++i) {
      std::string l(78, ' ');
      for (int c = 0; c < 78; ++c)
        l[static_cast<size_t>(c)] = "0123AB"[std::uniform_int_distribution<int>(0, 5)(rng)];
      input += l + "\r\n";
    }
    write_file("IN.DAT", input);
    expect_same(600, "IN.DAT", "FILETYPE (TXT) S(60,4,C,D, 1,15,C,D, 68,3,C,D)",
                std::to_string(lines) + " lines");
  }
}

// ---- records the cascade cannot take -----------------------------------

std::string eighty_byte_lines(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  for (int i = 0; i < n; ++i) {
    std::string l(78, 'x');
    for (int c = 0; c < 6; ++c)
      l[static_cast<size_t>(c)] = static_cast<char>('A' + std::uniform_int_distribution<int>(0, 9)(rng));
    s += l + "\r\n";
  }
  return s;
}

std::string with_line_at(std::string lines, size_t line, size_t length) {
  const size_t at = line * 80;
  std::string l(length - 2, 'L');
  return lines.insert(at, l + "\r\n");
}

TEST_F(TotalOrderScheduleTest, RecordsTooLongForTheCascadesBuffersFailAsInTheCascade) {
  struct long_record_case {
    const char* name;
    int lines;
    size_t at;
    size_t length;
    uint16_t status;
  };
  // At 600 paragraphs: an output buffer of 1,200 bytes, record chunks of
  // 4,048 bytes, merge blocks of 128 bytes for 30 strings and 400 for 10.
  const long_record_case cases[] = {
      {"longer than a block of 30 strings, with more than 30 passes", 2000, 700, 200,
       engine::status::kRecordExceedsBlock},
      {"the same in the last passes, behind the last intermediate merge", 1600, 1590, 200, 0},
      {"longer than a block of the final merge's 10 strings", 480, 100, 450,
       engine::status::kRecordExceedsBlock},
      // Handed over at the final merge, with the stretches before merged in
      // memory: the cascade's string 1 from runs that hold many passes.
      {"the same behind two intermediate merges", 3264, 3200, 600, engine::status::kRecordExceedsBlock},
      {"longer than the output buffer with its prefix", 400, 250, 1195, engine::status::kRecordExceedsBuffer},
  };
  for (const long_record_case& c : cases) {
    write_file("IN.DAT", with_line_at(eighty_byte_lines(c.lines, 5), c.at, c.length));
    const outcome reference = cascade(600, "IN.DAT", "S(1,6,C,A)");
    EXPECT_EQ(reference.status, c.status) << c.name;
    expect_same(600, "IN.DAT", "S(1,6,C,A)", c.name);
  }
}

// ---- the final merge formatted on the workers ---------------------------

// Inputs whose kept runs pass the 32 MB from which the final merge goes in
// parts on the workers, each part formatted there into the bytes of the
// output file and written from the run's thread in large blocks.
std::string result_lines(size_t lines, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  s.reserve(lines * 80);
  for (size_t i = 0; i < lines; ++i) {
    std::string l(78, ' ');
    for (size_t c = 0; c < 78; ++c) l[c] = "0123456789ABCDEF -"[rng() % 18];
    s += l + "\r\n";
  }
  return s;
}

std::string text_input() { return result_lines(420000, 31); }

// One line of 17,000 bytes among them: four times itself does not fit the
// output buffer (65,520 bytes), while every other line does.
std::string text_with_a_long_line() {
  std::string s = result_lines(420000, 32);
  std::string l(16998, 'q');
  l[0] = '7';
  return s.insert(80 * 210000, l + "\r\n");
}

std::string fixed_input() {
  std::mt19937 rng(33);
  std::string s(900000 * 40, ' ');
  for (char& c : s) c = static_cast<char>(rng() % 7 == 0 ? 0x80 + rng() % 3 : 'a' + rng() % 5);
  return s;
}

// dBASE III: its header is kept and gets the count, then one byte 1Ah.
std::string db3_input() {
  std::mt19937 rng(34);
  std::vector<std::vector<std::string>> records;
  for (int i = 0; i < 900000; ++i) {
    std::string name(20, ' ');
    for (char& c : name) c = static_cast<char>('A' + rng() % 12);
    records.push_back({name, std::to_string(rng() % 1000), std::to_string(i)});
  }
  return output_testing::dbase3_file({{"NAME", 'C', 20}, {"PTS", 'N', 3}, {"NO", 'N', 7}}, records, 900000);
}

// MI: a header slot, then 32-byte slots whose length words (31 of them
// beyond the slot, written with blanks) say how much of each is written.
std::string mi_input() {
  std::mt19937 rng(35);
  std::string s(32, '\0');
  s[0] = 30;
  for (int i = 0; i < 800000; ++i) {
    std::string slot(32, ' ');
    slot[0] = 's';
    slot[1] = '\x7F';
    slot[2] = static_cast<char>(rng() % 32);
    slot[3] = 0;
    for (size_t c = 4; c < 32; ++c) slot[c] = static_cast<char>('a' + rng() % 6);
    s += slot;
  }
  return s;
}

// CS: a length word, high byte first, in front of each record; the
// trailer 1Ah 1Ah and zeros to a multiple of 256.
std::string cs_input() {
  std::mt19937 rng(36);
  std::string s;
  for (int i = 0; i < 600000; ++i) {
    const size_t n = 20 + rng() % 60;
    s += static_cast<char>(n >> 8);
    s += static_cast<char>(n & 0xFF);
    for (size_t c = 0; c < n; ++c) s += static_cast<char>('a' + rng() % 8);
  }
  return s;
}

bool is_header_work_file(const std::string& name) { return name.find("SORTWORK.00Z") != std::string::npos; }

struct formatted_case {
  const char* name;
  std::string (*input)();
  const char* control;
  uint16_t status;
};

void PrintTo(const formatted_case& c, std::ostream* os) { *os << c.name; }

class FormattedFinalMerge : public TotalOrderScheduleTest,
                            public ::testing::WithParamInterface<formatted_case> {};

// At 1 thread the run's own thread formats the merge into large blocks,
// at 2 and 15 the parts are formatted on the workers, and with the
// smallest budget the runs are spilled and merged from temporary files:
// all give the cascade's bytes, count and status.
TEST_P(FormattedFinalMerge, GivesTheCascadesBytesCountAndStatus) {
  const formatted_case& c = GetParam();
  write_file("IN.DAT", c.input());
  const outcome reference = cascade(46561, "IN.DAT", c.control);
  ASSERT_EQ(reference.status, c.status) << c.name;
  for (const std::string& left : engine_files_in()) std::remove(left.c_str());  // a failed cascade's
  for (const engine::run_options& options : {total_order(1, 256u << 20), total_order(2, 256u << 20),
                                             total_order(15, 256u << 20), total_order(15, 64 * 1024)}) {
    dos::faulty_services dos(46561);
    const outcome o = run(dos, options, "IN.DAT", c.control);
    const std::string label = std::string(c.name) + ", " + std::to_string(options.threads) +
                              " threads, budget " + std::to_string(options.memory_bytes);
    EXPECT_EQ(o.status, reference.status) << label;
    EXPECT_EQ(o.full_count, reference.full_count) << label;
    EXPECT_EQ(o.count, reference.count) << label;
    EXPECT_TRUE(o.output == reference.output) << label << ": the output differs";
    // None but the header work file of a kept header.
    EXPECT_EQ(count_created(o, is_work_file), count_created(o, is_header_work_file)) << label;
    // The merge in memory is written in large blocks, at any thread count.
    if (options.memory_bytes > (1u << 20)) {
      EXPECT_GT(dos.calls(dos::service_call::write_large), 0) << label;
    }
    EXPECT_TRUE(engine_files_in().empty()) << label;
    for (const std::string& left : engine_files_in()) std::remove(left.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(
    FileTypesAndForms, FormattedFinalMerge,
    ::testing::Values(
        formatted_case{"TextAsRead", text_input, "S(60,4,C,D, 1,15,C,D, 68,3,C,D)", 0},
        formatted_case{"TextRebuilt", text_input,
                       "S(3,5,C,A) OUTR (RECL, BT-R, HL-R, ARRN, \" \", RRN, RBA, 1,10, \"|\", 60,4, CRLF)",
                       0},
        formatted_case{"TextToTheEndWithSelection", text_input,
                       "OMIT (5,1,C,EQ,\"7\") S(2,3,C,D) OUTR (9,4, 1,E)", 0},
        formatted_case{"FixedAddressesAndKeys", fixed_input, "FILE (FIX, 40) S(1,6,C,A, 10,3,C,D) KEYO (RBA)",
                       0},
        formatted_case{"FixedAddresses", fixed_input, "FILE (FIX, 40) S(7,2,W,A) ADDR (RRN)", 0},
        formatted_case{"Db3HeaderCountAndTrailer", db3_input, "FILE (DB3) S(2,6,C,D)", 0},
        formatted_case{"MiSlots", mi_input, "FILE (MI) S(1,5,C,A)", 0},
        formatted_case{"CsLengthWords", cs_input, "FILE (CS) S(1,4,C,D)", 0},
        formatted_case{"RecordTooLongForTheOutputBufferMidway", text_with_a_long_line,
                       "S(1,4,C,A) OUTR (1,E, 1,E, 1,E, 1,E)", engine::status::kMergedRecordExceedsBuffer}),
    [](const ::testing::TestParamInfo<formatted_case>& p) { return std::string(p.param.name); });

// 900,000 FIX records of 40 bytes (36 MB, enough for the merge in memory
// into blocks): a number field, a binary field and a packed field of few
// values each, then letters of a small alphabet, so that keys tie within
// and across passes.
std::string keyed_input() {
  std::mt19937 rng(37);
  std::string s;
  s.reserve(900000 * 40);
  for (int i = 0; i < 900000; ++i) {
    s += digits_field(rng, 10);
    const int v = std::uniform_int_distribution<int>(0, 40)(rng);
    s += std::string{static_cast<char>(v * 5), static_cast<char>(0x80 + v % 3), '\x01', '\x00'};
    s += std::string{'\x00', static_cast<char>(0x10 * (v % 10) + v % 7), static_cast<char>(0x10 * (v % 4)),
                     v % 2 ? '\x0C' : '\x0D'};
    for (int b = 18; b < 40; ++b) s += static_cast<char>('a' + std::uniform_int_distribution<int>(0, 2)(rng));
  }
  return s;
}

// At 1 thread with everything in memory the run's own thread merges into
// blocks: for keys of every kind the cascade's bytes, written in blocks.
TEST_F(TotalOrderScheduleTest, OneThreadMergesEveryKindOfKeyIntoBlocksAsTheCascadeDoes) {
  write_file("IN.DAT", keyed_input());
  const char* const kControls[] = {
      "FILE (FIX, 40) S(1,10,N,A)",
      "FILE (FIX, 40) S(11,4,BIN,D, 1,10,N,A)",
      "FILE (FIX, 40) S(15,4,P,A, 19,2,C,D)",
      "FILE (FIX, 40) S(19,3,C,D, 11,2,BIN,A)",  // equal keys across passes
      "FILE (FIX, 40) S(19,22,C,A, 1,10,N,D)",   // more than the merge's key heads hold
  };
  for (const char* control : kControls) {
    const outcome reference = cascade(46561, "IN.DAT", control);
    ASSERT_EQ(reference.status, 0) << control;
    dos::faulty_services dos(46561);
    const outcome o = run(dos, total_order(1, 256u << 20), "IN.DAT", control);
    EXPECT_EQ(o.status, 0) << control;
    EXPECT_EQ(o.full_count, reference.full_count) << control;
    EXPECT_TRUE(o.output == reference.output) << control << ": the output differs";
    EXPECT_GT(dos.calls(dos::service_call::write_large), 0) << control;
    EXPECT_EQ(count_created(o, is_work_file), 0u) << control;
  }
}

// A write of the formatted parts that fails or comes back short: 240 with
// the output file's name and the system's reason, and no output file (nor
// its temporary) left behind.
TEST_F(TotalOrderScheduleTest, AFailedWriteOfTheFormattedOutputIs240AndLeavesNoOutput) {
  write_file("IN.DAT", text_input());
  struct write_fault {
    const char* name;
    int nth;
    int short_bytes;  // -1: the write fails
    int reason;       // -1: whatever the services say
  };
  for (const write_fault f :
       {write_fault{"fails", 3, -1, EIO}, write_fault{"comes back short", 2, 1000, -1}}) {
    for (const uint16_t threads : {uint16_t{1}, uint16_t{2}, uint16_t{15}}) {
      dos::faulty_services dos(46561);
      if (f.short_bytes >= 0)
        dos.short_nth(dos::service_call::write_large, f.nth, static_cast<uint16_t>(f.short_bytes));
      else dos.fail_nth(dos::service_call::write_large, f.nth);
      engine::failure_facts facts;
      engine::run_options options = total_order(threads, 256u << 20);
      options.failure = &facts;
      const outcome o = run(dos, options, "IN.DAT", "S(60,4,C,D, 1,15,C,D)");
      const std::string label = std::string(f.name) + ", " + std::to_string(threads) + " threads";
      EXPECT_EQ(o.status, engine::status::kWriteOutput) << label;
      EXPECT_EQ(facts.cause, engine::failure_cause::file) << label;
      EXPECT_STREQ(facts.file, "OUT.DAT") << label;
      if (f.reason >= 0) {
        EXPECT_EQ(facts.system_error, f.reason) << label;
      }
      EXPECT_EQ(o.output, "(none)") << label;
      EXPECT_EQ(dos.open_handles(), 0) << label;
      EXPECT_TRUE(testing_support::temporaries_left().empty()) << label;
    }
  }
}

// ---- temporary files ---------------------------------------------------

// 60 passes of 50 lines at 600 paragraphs; with the least budget the kept
// runs go to several temporary files, which the final merge reads.
// Passes of 4,095 lines: a stretch of them merged in memory is a run of
// several pool blocks with the rest of its bytes in memory of its own
// behind them, and the passes' blocks are taken from the pool's free list
// again and again. With a small budget the runs are laid down in the
// work-file form again and spilled. On 2, 4 and 15 threads, for keys of
// several types, the output is the cascade's byte for byte, and only the
// small budget spills.
TEST_F(TotalOrderScheduleTest, MergedRunsOfSeveralPoolBlocksGiveTheCascadesBytes) {
  struct key_case {
    const char* what;
    const char* control;
  };
  const key_case keys[] = {
      {"character keys, descending", "FILETYPE (TXT) S(60,4,C,D, 1,15,C,D, 68,3,C,D)"},
      {"numeric text key", "FILETYPE (TXT) S(1,9,N,A)"},
      {"fixed records, word and binary keys", "FILE (FIX, 80) S(3,2,W,D, 7,3,BIN,A)"},
  };
  struct budget_case {
    uint64_t bytes;
    bool spills;
  };
  const budget_case budgets[] = {{256u << 20, false}, {3u << 20, true}};
  write_file("IN.DAT", result_lines(420000, 77));
  constexpr uint16_t kParagraphs = 60000;
  for (const key_case& k : keys) {
    std::vector<engine::run_options> tried;
    for (const uint16_t threads : {uint16_t{2}, uint16_t{4}, uint16_t{15}})
      for (const budget_case& b : budgets) tried.push_back(total_order(threads, b.bytes));
    expect_same(kParagraphs, "IN.DAT", k.control, k.what, tried);
    for (const budget_case& b : budgets) {
      dos::faulty_services dos(kParagraphs);
      const outcome o = run(dos, total_order(4, b.bytes), "IN.DAT", k.control);
      EXPECT_EQ(count_created(o, is_temporary) > 0, b.spills) << k.what << ", budget " << b.bytes;
    }
  }
}

class TemporaryFilesTest : public TotalOrderScheduleTest {
 protected:
  void SetUp() override {
    TotalOrderScheduleTest::SetUp();
    input_ = eighty_byte_lines(3000, 9);
    write_file("IN.DAT", input_);
    reference_ = cascade(600, "IN.DAT", kControl);
    ASSERT_EQ(reference_.status, 0);
  }
  static constexpr const char* kControl = "S(1,6,C,D)";
  std::string input_;
  outcome reference_;
};

TEST_F(TemporaryFilesTest, RunsBeyondTheBudgetGoToTemporaryFilesThatAreRemoved) {
  dos::faulty_services dos(600);
  const outcome o = run(dos, total_order(1, 64 * 1024), "IN.DAT", kControl);
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(o.output == reference_.output);
  EXPECT_GE(count_created(o, is_temporary), 3u);
  EXPECT_EQ(count_created(o, is_work_file), 0u);
  EXPECT_TRUE(engine_files_in().empty());
}

TEST_F(TemporaryFilesTest, TheyLieInTheWorkDrivesFolderWithTheUserCharacter) {
  std::filesystem::create_directory("b");
  const std::string drive = std::filesystem::absolute("b").string();
  testing_support::ScopedEnv env("SORTRUN_DRIVE_B", drive.c_str());
  dos::faulty_services dos(600);
  const outcome o = run(dos, total_order(2, 64 * 1024), "IN.DAT", "S(1,6,C,D) WORK(B) USER(7)");
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(o.output == reference_.output);
  ASSERT_GE(count_created(o, is_temporary), 1u);
  for (const std::string& name : o.created)
    if (is_temporary(name)) {
      EXPECT_TRUE(name.rfind("B:SORT7", 0) == 0 && name.substr(name.size() - 4) == ".TMP") << name;
    }
  EXPECT_TRUE(engine_files_in("b").empty());
  EXPECT_TRUE(engine_files_in().empty());
}

struct temporary_fault {
  const char* name;
  dos::service_call service;
  int nth;
  int short_bytes;  // -1: the call fails; else it moves at most this many bytes
  const char* name_part;
  uint16_t status;
};

void PrintTo(const temporary_fault& c, std::ostream* os) { *os << c.name; }

class TemporaryFileFault : public TemporaryFilesTest,
                           public ::testing::WithParamInterface<temporary_fault> {};

// At one thread every merge into a file runs on the run's thread; at 2
// and 4 on the workers, through the files' channels, where the fault
// meets whichever merge makes the nth call: the status is the same.
TEST_P(TemporaryFileFault, FailsWithTheWorkFilesStatusAndLeavesNothingBehind) {
  const temporary_fault& f = GetParam();
  for (const uint16_t threads : {uint16_t{1}, uint16_t{2}, uint16_t{4}}) {
    const std::string label = std::to_string(threads) + " threads";
    dos::faulty_services dos(600);
    if (f.short_bytes >= 0) dos.short_nth(f.service, f.nth, static_cast<uint16_t>(f.short_bytes));
    else dos.fail_nth(f.service, f.nth, f.name_part);
    const outcome o = run(dos, total_order(threads, 64 * 1024), "IN.DAT", kControl);
    EXPECT_EQ(o.status, f.status) << label;
    EXPECT_TRUE(engine_files_in().empty()) << label << ": " << engine_files_in().front();
    EXPECT_EQ(dos.open_handles(), 0) << label;
    EXPECT_EQ(dos.scratch_tickets(), 0) << label;
    EXPECT_EQ(read_file("IN.DAT"), input_) << label;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TemporaryFileFault,
    ::testing::Values(temporary_fault{"CreateFails", dos::service_call::create, 2, -1, ".TMP",
                                      engine::status::kCreateDestination},
                      temporary_fault{"WriteFails", dos::service_call::write_large, 3, -1, "",
                                      engine::status::kWriteOutput},
                      temporary_fault{"WriteComesBackShort", dos::service_call::write_large, 1, 1000, "",
                                      engine::status::kWriteOutput},
                      temporary_fault{"NameCannotBeTracked", dos::service_call::track_scratch, 1, -1, ".TMP",
                                      engine::status::kCreateDestination},
                      temporary_fault{"ReadFails", dos::service_call::read_large_at, 2, -1, "",
                                      engine::status::kReadWorkBlock},
                      temporary_fault{"ReadComesBackShort", dos::service_call::read_large_at, 5, 100, "",
                                      engine::status::kShortWorkBlock},
                      temporary_fault{"NameCannotBeRemoved", dos::service_call::remove, 1, -1, ".TMP",
                                      engine::status::kDeleteWorkFile}),
    [](const ::testing::TestParamInfo<temporary_fault>& p) { return std::string(p.param.name); });

// ---- merges into temporary files on the workers ------------------------

// Lines whose keys tie often: 12,000 of them make 240 passes at 600
// paragraphs, and with the least budget the passes go to files a few at a
// time, which are merged in levels (eight at a time), several merges at
// once on the workers.
class MergesOnWorkersTest : public TotalOrderScheduleTest {
 protected:
  void SetUp() override {
    TotalOrderScheduleTest::SetUp();
    std::mt19937 rng(2027);
    std::string input;
    for (int i = 0; i < 12000; ++i) {
      std::string l(78, ' ');
      for (char& c : l) c = "00AAB z"[std::uniform_int_distribution<int>(0, 6)(rng)];
      input += l + "\r\n";
    }
    write_file("IN.DAT", input);
  }
};

TEST_F(MergesOnWorkersTest, KeysOnOneTwoAndFourThreadsGiveTheCascadesBytes) {
  struct keys_case {
    const char* what;
    const char* control;
  };
  const keys_case cases[] = {
      {"one character, ties everywhere", "S(1,1,C,A)"},
      {"descending, then ascending", "S(3,4,C,D, 1,2,C,A)"},
      {"numeric text", "S(5,6,N,D)"},
      {"record numbers in the output", "S(2,3,C,A) OUTR (RRN, \" \", 1,10, CRLF)"},
      {"selection and the whole line", "OMIT (1,1,C,EQ,\"z\") S(10,8,C,D)"},
  };
  for (const keys_case& c : cases) {
    const outcome reference = cascade(600, "IN.DAT", c.control);
    ASSERT_EQ(reference.status, 0) << c.what;
    for (const uint16_t threads : {uint16_t{1}, uint16_t{2}, uint16_t{4}}) {
      const std::string label = std::string(c.what) + ", " + std::to_string(threads) + " threads";
      dos::faulty_services dos(600);
      const outcome o = run(dos, total_order(threads, 64 * 1024), "IN.DAT", c.control);
      EXPECT_EQ(o.status, 0) << label;
      EXPECT_EQ(o.count, reference.count) << label;
      EXPECT_TRUE(o.output == reference.output) << label << ": the output differs";
      // More files than the eight of one level: files were merged into files.
      EXPECT_GT(count_created(o, is_temporary), 8u) << label;
      EXPECT_EQ(count_created(o, is_work_file), 0u) << label;
      EXPECT_TRUE(engine_files_in().empty()) << label;
      EXPECT_EQ(dos.open_handles(), 0) << label;
    }
  }
}

// A write of a merge on a worker that fails, or comes back short as on a
// full disk, is 240 with the temporary file's name, its folder and the
// system's reason, as a write on the run's thread is; the run leaves no
// temporary file and no output behind.
TEST_F(MergesOnWorkersTest, AFailedWriteOnAWorkerIs240WithItsReason) {
  struct write_fault {
    const char* what;
    int nth;
    int short_bytes;  // -1: the write fails
    int reason;
  };
  for (const write_fault f : {write_fault{"fails", 1, -1, EIO}, write_fault{"fails later", 150, -1, EIO},
                              write_fault{"comes back short", 40, 100, ENOSPC}}) {
    for (const uint16_t threads : {uint16_t{1}, uint16_t{2}, uint16_t{4}}) {
      const std::string label = std::string(f.what) + ", " + std::to_string(threads) + " threads";
      dos::faulty_services dos(600);
      if (f.short_bytes >= 0)
        dos.short_nth(dos::service_call::write_large, f.nth, static_cast<uint16_t>(f.short_bytes));
      else dos.fail_nth(dos::service_call::write_large, f.nth);
      engine::failure_facts facts;
      engine::run_options options = total_order(threads, 64 * 1024);
      options.failure = &facts;
      const outcome o = run(dos, options, "IN.DAT", "S(3,4,C,D)");
      EXPECT_EQ(o.status, engine::status::kWriteOutput) << label;
      EXPECT_EQ(facts.cause, engine::failure_cause::merge_temporary) << label;
      EXPECT_TRUE(is_temporary(facts.file)) << label << ": " << facts.file;
      EXPECT_STREQ(facts.folder, std::filesystem::current_path().c_str()) << label;
      EXPECT_EQ(facts.system_error, f.reason) << label;
      EXPECT_EQ(o.output, "(none)") << label;
      EXPECT_TRUE(engine_files_in().empty()) << label;
      EXPECT_EQ(dos.open_handles(), 0) << label;
    }
  }
}

// The final merge of the files runs on a worker, which hands its records
// to the run's thread for the output: a write of the output that fails
// there stops the worker, and the run fails as a merge on the run's
// thread would, leaving neither output nor temporary files; a read of a
// file that fails on the worker is 313 with the same clean-up.
TEST_F(MergesOnWorkersTest, AFailureInTheFinalMergeOnAWorkerStopsItCleanly) {
  struct final_fault {
    const char* what;
    dos::service_call service;
    bool from;  // every call from the nth on fails
    int nth;
    uint16_t status;
  };
  for (const final_fault f :
       {final_fault{"an output write", dos::service_call::write, false, 3, engine::status::kWriteOutput},
        final_fault{"every output write", dos::service_call::write, true, 1, engine::status::kWriteOutput},
        final_fault{"reads of files from the first on", dos::service_call::read_large_at, true, 1,
                    engine::status::kReadWorkBlock}}) {
    for (const uint16_t threads : {uint16_t{1}, uint16_t{2}, uint16_t{4}}) {
      const std::string label = std::string(f.what) + ", " + std::to_string(threads) + " threads";
      dos::faulty_services dos(600);
      if (f.from) dos.fail_from(f.service, f.nth);
      else dos.fail_nth(f.service, f.nth);
      engine::failure_facts facts;
      engine::run_options options = total_order(threads, 64 * 1024);
      options.failure = &facts;
      const outcome o = run(dos, options, "IN.DAT", "S(3,4,C,D)");
      EXPECT_EQ(o.status, f.status) << label;
      if (f.service == dos::service_call::write) {
        EXPECT_STREQ(facts.file, "OUT.DAT") << label;
      }
      EXPECT_EQ(o.output, "(none)") << label;
      EXPECT_TRUE(engine_files_in().empty()) << label;
      EXPECT_TRUE(testing_support::temporaries_left().empty()) << label;
      EXPECT_EQ(dos.open_handles(), 0) << label;
    }
  }
}

}  // namespace
