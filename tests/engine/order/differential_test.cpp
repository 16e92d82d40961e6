// Random runs through the merge by the total order against the same runs
// through the cascade of work files: small inputs of several file types,
// random keys (every type, both orders, several keys, keys past the
// records' ends, many ties), selection and reformatting, on random
// budgets, thread counts, line ends and read sizes. The output, count and
// status must be the same; no temporary file may be left. A second group
// fails a temporary file's service at a random call and expects the
// statuses such a failure has, with nothing left behind.
//
// SORTRUN_DIFF_SEED and SORTRUN_DIFF_CASES widen the run for a local soak
// (the default is a short run for every build).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>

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
  std::string output;
  int16_t count = 0;
  int16_t status = 0;
  uint32_t full_count = 0;
};

outcome run(dos::faulty_services& dos, const engine::run_options& options, const std::string& control) {
  std::remove("OUT.DAT");
  outcome o;
  engine::run_sort_with(dos, options, "IN.DAT", "OUT.DAT", control.c_str(), &o.count, &o.status,
                        &o.full_count);
  o.output = file_exists("OUT.DAT") ? read_file("OUT.DAT") : "(none)";
  return o;
}

bool engine_file_left() {
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    if (name.rfind("SORTWORK.", 0) == 0 ||
        (name.rfind("SORT", 0) == 0 && name.size() == 12 && name.substr(8) == ".TMP"))
      return true;
  }
  return false;
}

void remove_engine_files() {
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    if (name.rfind("SORT", 0) == 0) std::filesystem::remove(e.path());
  }
}

uint64_t env_number(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

int pick(std::mt19937& rng, int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

// One random case: the input file written, the statements, the run's
// options and the services' paragraphs.
struct random_case {
  std::string control;
  bool lf = false;
  uint16_t paragraphs = 600;
  uint16_t threads = 1;
  uint64_t memory = 0;
  uint32_t open_room = 0;
  // A read of the input that fails (read_bytes < 0) or moves at most
  // read_bytes, in both runs alike; read_nth 0 for none.
  int read_nth = 0;
  int read_bytes = -1;
};

void apply_read_rule(dos::faulty_services& dos, const random_case& c) {
  if (c.read_nth == 0) return;
  if (c.read_bytes < 0) dos.fail_nth(dos::service_call::read, c.read_nth);
  else dos.short_nth(dos::service_call::read, c.read_nth, static_cast<uint16_t>(c.read_bytes));
}

const char* const kTypes[] = {"ALP", "ALT", "BIN", "BR6", "BR1", "C", "DP", "DFP",
                              "E",   "I",   "N",   "P",   "SP",  "T", "W",  "Z"};

// Bytes of a small alphabet (often tied), or of every value.
char record_byte(std::mt19937& rng, int spread) {
  static const char kFew[] = {'0', '1', '9', ' ', '-', 'a', 'B', '.', '\x80', '\xFF', '\x00'};
  if (spread == 0) return kFew[pick(rng, 0, 2)];
  if (spread == 1) return kFew[pick(rng, 0, static_cast<int>(sizeof kFew) - 1)];
  return static_cast<char>(pick(rng, 0, 255));
}

std::string random_key(std::mt19937& rng, int record_length, bool text) {
  const int type = pick(rng, 0, 15);
  int length = type == 6 ? 8 : type == 12 ? 4 : pick(rng, 1, 8);
  // A key may reach past the records' end (short lines, or past the fixed length).
  const int position = pick(rng, 1, record_length + 6);
  if (text && pick(rng, 0, 4) == 0 && type != 10 && type != 9 && type != 14)
    return "#" + std::to_string(pick(rng, 1, 4)) + "," + kTypes[type] + (pick(rng, 0, 1) ? ",D" : ",A");
  if (type == 6 || type == 12) length = type == 6 ? 8 : 4;
  return std::to_string(position) + "," + std::to_string(length) + "," + kTypes[type] +
         (pick(rng, 0, 1) ? ",D" : ",A");
}

// A dBASE III file of two character fields and a number; a record count
// in the header that is sometimes more than the records there are.
void write_dbase_input(std::mt19937& rng, int records) {
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < records; ++r) {
    std::string name(static_cast<size_t>(pick(rng, 0, 6)), ' ');
    for (char& ch : name) ch = "AAB z\x81"[pick(rng, 0, 5)];
    rows.push_back({name, std::string(1, "xy"[pick(rng, 0, 1)]), std::to_string(pick(rng, -20, 20))});
  }
  const uint32_t stated = static_cast<uint32_t>(records) + (pick(rng, 0, 5) == 0 ? 3u : 0u);
  write_file("IN.DAT",
             output_testing::dbase3_file({{"NAME", 'C', 6}, {"SEX", 'C', 1}, {"PTS", 'N', 4}}, rows, stated));
}

random_case make_case(std::mt19937& rng) {
  random_case c;
  if (pick(rng, 0, 7) == 0) {
    write_dbase_input(rng, pick(rng, 0, 3) == 0 ? pick(rng, 0, 30) : pick(rng, 30, 8000));
    static const char* const kKeys[] = {"2,6,C,A", "2,6,C,D, 8,1,C,A", "9,4,N,D", "8,1,C,D, 9,4,N,A",
                                        "1,3,C,A"};
    c.control = std::string("FILE (DB3) S(") + kKeys[pick(rng, 0, 4)] + ")";
    if (pick(rng, 0, 2) == 0) c.control += " OMIT (8,1,C,EQ,\"x\")";
    c.paragraphs = pick(rng, 0, 1) ? 600 : 2500;
    c.threads = static_cast<uint16_t>(pick(rng, 1, 8));
    c.memory = pick(rng, 0, 1) ? 64 * 1024 : 256u << 20;
    return c;
  }
  const int kind = pick(rng, 0, 5);  // 0-1 fixed, 2-5 text types
  const bool fixed = kind <= 1;
  const int spread = pick(rng, 0, 2);
  // One case in ten is large: runs of several pool blocks, kept whole in
  // memory or spilled, and many passes' ties.
  const bool large = pick(rng, 0, 9) == 0;
  const int records = large                  ? pick(rng, 30000, 150000)
                      : pick(rng, 0, 3) == 0 ? pick(rng, 0, 40)
                                             : pick(rng, 40, 6000);
  const int record_length = large ? pick(rng, 1, 24) : fixed ? pick(rng, 1, 40) : pick(rng, 1, 30);
  c.lf = !fixed && pick(rng, 0, 2) == 0;
  std::string input;
  for (int r = 0; r < records; ++r) {
    const int length = fixed ? record_length : pick(rng, 0, record_length);
    for (int i = 0; i < length; ++i) {
      char b = record_byte(rng, spread);
      if (!fixed && (b == '\r' || b == '\n' || b == '\x1A')) b = 'x';
      if (!fixed && pick(rng, 0, 6) == 0) b = ',';
      input += b;
    }
    if (!fixed) input += c.lf ? "\n" : "\r\n";
  }
  // Sometimes a piece of a record at the end, which both drop.
  if (pick(rng, 0, 5) == 0)
    input += fixed ? std::string(static_cast<size_t>(pick(rng, 0, record_length - 1)), 'q') : "tail";
  write_file("IN.DAT", input);

  static const char* const kTextTypes[] = {"TXT", "TAB", "MP", "PCB"};
  std::string keys;
  const int n = pick(rng, 1, 4);
  for (int k = 0; k < n; ++k) keys += (k ? ", " : "") + random_key(rng, record_length, !fixed);
  c.control = "ALTS (COLL.ALT) ";
  c.control += fixed ? "FILE (FIX, " + std::to_string(record_length) + ") "
                     : std::string("FILETYPE (") + kTextTypes[kind - 2] + ") ";
  c.control += "S(" + keys + ")";
  // Leading bytes passed over and a record limit, which the reading stops at.
  if (pick(rng, 0, 5) == 0)
    c.control += " BYPA (" + std::to_string(pick(rng, 0, 300)) + (pick(rng, 0, 1) ? ",D)" : ",R)");
  if (pick(rng, 0, 5) == 0) c.control += " LIMI (" + std::to_string(pick(rng, 0, records + 5)) + ")";
  switch (pick(rng, 0, 6)) {
    case 1: c.control += " OMIT (1,1,C,EQ,\"0\")"; break;
    case 2: c.control += " INCL (2,1,C,NE,\"a\") OUTR (RRN, 1,3)"; break;
    case 3: c.control += fixed ? " OUTR (RBA, 1,1, RRN)" : " OUTR (2,4, RRN, CRLF)"; break;
    case 4: c.control += " KEYO"; break;
    case 5: c.control += " ADDR (RRN)"; break;
    default: break;
  }
  static const uint16_t kParagraphs[] = {600, 601, 640, 700, 1000, 2500, 6250};
  c.paragraphs = large && pick(rng, 0, 1) ? 46561 : kParagraphs[pick(rng, 0, 6)];
  static const uint16_t kThreads[] = {1, 1, 2, 3, 4, 8, 15, 16};
  c.threads = kThreads[pick(rng, 0, 7)];
  static const uint64_t kMemory[] = {64 * 1024, 80 * 1024, 128 * 1024, 300 * 1024,
                                     1 << 20,   8 << 20,   256u << 20};
  c.memory = kMemory[pick(rng, 0, 6)];
  c.open_room = pick(rng, 0, 4) == 0 ? static_cast<uint32_t>(pick(rng, 4, 20)) : 0;
  if (pick(rng, 0, 5) == 0) {
    c.read_nth = pick(rng, 1, 12);
    c.read_bytes = pick(rng, 0, 3) == 0 ? -1 : pick(rng, 0, 3000);
  }
  return c;
}

void write_collating_file() {
  std::string c(265, '\0');
  c[0] = static_cast<char>(0xAC);
  for (int b = 0; b < 256; ++b) c[9 + static_cast<size_t>(b)] = static_cast<char>(b % 5 == 0 ? 0 : 1 + b % 3);
  write_file("COLL.ALT", c);
}

engine::run_options options_of(const random_case& c, bool total) {
  engine::run_options o;
  o.lf_line_ends = c.lf;
  o.open_file_room = c.open_room;
  if (total) {
    o.merge = engine::merge_schedule::total_order;
    o.threads = c.threads;
    o.memory_bytes = c.memory;
  }
  return o;
}

std::string label_of(uint64_t seed, int i, const random_case& c) {
  return "seed " + std::to_string(seed) + " case " + std::to_string(i) + ": '" + c.control + "' paragraphs " +
         std::to_string(c.paragraphs) + " threads " + std::to_string(c.threads) + " memory " +
         std::to_string(c.memory) + (c.lf ? " LF" : "") + " room " + std::to_string(c.open_room) + " read #" +
         std::to_string(c.read_nth) + " at most " + std::to_string(c.read_bytes);
}

class DifferentialTest : public testing_support::ScratchDir {};

TEST_F(DifferentialTest, RandomRunsGiveTheCascadesBytesCountAndStatus) {
  write_collating_file();
  const uint64_t seed = env_number("SORTRUN_DIFF_SEED", 424242);
  const int cases = static_cast<int>(env_number("SORTRUN_DIFF_CASES", 60));
  std::mt19937 rng(static_cast<uint32_t>(seed));
  std::map<int, int> statuses;
  for (int i = 0; i < cases; ++i) {
    const random_case c = make_case(rng);
    const std::string label = label_of(seed, i, c);
    dos::faulty_services reference_dos(c.paragraphs);
    apply_read_rule(reference_dos, c);
    const outcome reference = run(reference_dos, options_of(c, false), c.control);
    remove_engine_files();
    dos::faulty_services dos(c.paragraphs);
    apply_read_rule(dos, c);
    const outcome o = run(dos, options_of(c, true), c.control);
    ASSERT_EQ(o.status, reference.status) << label;
    ASSERT_EQ(o.full_count, reference.full_count) << label;
    ASSERT_TRUE(o.output == reference.output) << label << ": the output differs";
    EXPECT_EQ(dos.open_handles(), 0) << label;
    if (reference.status == 0) {
      ASSERT_FALSE(engine_file_left()) << label;
    }
    ++statuses[reference.status];
    remove_engine_files();
  }
  if (std::getenv("SORTRUN_DIFF_CASES"))
    for (const auto& [status, n] : statuses) std::fprintf(stderr, "status %d: %d cases\n", status, n);
}

// A failing temporary-file service, at a random call, on random threads:
// the run ends with a status of the temporary files' failures (or 0 when
// the failed call was never made), leaves no temporary file, no open
// handle and no output.
TEST_F(DifferentialTest, RandomFaultsOfTemporaryFilesEndCleanly) {
  std::string input;
  std::mt19937 data(99);
  for (int i = 0; i < 6000; ++i) {
    std::string l(40, ' ');
    for (char& ch : l) ch = "0AB z"[std::uniform_int_distribution<int>(0, 4)(data)];
    input += l + "\r\n";
  }
  write_file("IN.DAT", input);
  dos::faulty_services reference_dos(600);
  const outcome reference = run(reference_dos, engine::run_options{}, "S(3,4,C,D)");
  ASSERT_EQ(reference.status, 0);
  remove_engine_files();
  const std::set<int16_t> allowed = {engine::status::kCreateDestination, engine::status::kWriteOutput,
                                     engine::status::kReadWorkBlock, engine::status::kShortWorkBlock,
                                     engine::status::kDeleteWorkFile};
  const dos::service_call kServices[] = {
      dos::service_call::create, dos::service_call::write_large,   dos::service_call::read_large_at,
      dos::service_call::remove, dos::service_call::track_scratch, dos::service_call::create_temporary,
      dos::service_call::write};
  const uint64_t seed = env_number("SORTRUN_DIFF_SEED", 424242);
  const int cases = static_cast<int>(env_number("SORTRUN_DIFF_CASES", 60)) / 3 + 1;
  std::mt19937 rng(static_cast<uint32_t>(seed));
  for (int i = 0; i < cases; ++i) {
    const dos::service_call service = kServices[pick(rng, 0, 6)];
    const int nth = pick(rng, 1, 60);
    // The temporary files' reads and writes and the output's writes have no name to match.
    const bool unnamed = service == dos::service_call::write_large ||
                         service == dos::service_call::read_large_at || service == dos::service_call::write;
    const bool short_call = unnamed && pick(rng, 0, 2) == 0;
    const bool from_then_on = !short_call && pick(rng, 0, 2) == 0;  // every call from the nth fails
    const uint16_t threads = static_cast<uint16_t>(pick(rng, 1, 6));
    const uint64_t memory = pick(rng, 0, 3) == 0 ? uint64_t{256} << 20 : 64 * 1024;
    const std::string label = "seed " + std::to_string(seed) + " case " + std::to_string(i) + ": " +
                              dos::service_name(service) + " #" + std::to_string(nth) +
                              (short_call     ? " short"
                               : from_then_on ? " fails on"
                                              : " fails") +
                              ", " + std::to_string(threads) + " threads, budget " + std::to_string(memory);
    dos::faulty_services dos(600);
    if (short_call) dos.short_nth(service, nth, static_cast<uint16_t>(pick(rng, 0, 1000)));
    else if (from_then_on) dos.fail_from(service, nth, unnamed ? "" : ".TMP");
    else dos.fail_nth(service, nth, unnamed ? "" : ".TMP");
    engine::run_options options;
    options.merge = engine::merge_schedule::total_order;
    options.threads = threads;
    options.memory_bytes = memory;
    const outcome o = run(dos, options, "S(3,4,C,D)");
    if (o.status == 0) {
      EXPECT_TRUE(o.output == reference.output) << label;
    } else {
      EXPECT_TRUE(allowed.count(o.status)) << label << ": status " << o.status;
      EXPECT_EQ(o.output, "(none)") << label;
    }
    // Files that no call may remove any more stay, and the run says so.
    if (service == dos::service_call::remove && from_then_on && engine_file_left()) {
      EXPECT_EQ(o.status, engine::status::kDeleteWorkFile) << label;
    } else {
      EXPECT_FALSE(engine_file_left()) << label;
      EXPECT_EQ(dos.scratch_tickets(), 0) << label;
    }
    EXPECT_EQ(dos.open_handles(), 0) << label;
    remove_engine_files();
  }
}

}  // namespace
