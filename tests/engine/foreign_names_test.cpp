// Links and other people's files at the names a run makes up: whatever
// stands at the temporary output's name, a work file, the header work
// file, the intermediate merge file, a merge temporary or a
// memory-variable file, the file outside that a link points at keeps its
// bytes, and the run either goes around the name or refuses with the
// status of that file, naming it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/run_options.h"
#include "engine/core/status_codes.h"
#include "platform/faulty_dos.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::read_file;
using testing_support::write_file;
namespace status = engine::status;

// Lines with distinct keys in scrambled order.
std::string lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += std::to_string(100000 + (i * 7919) % 100000) + std::string(72, '-') + "\r\n";
  return s;
}

std::string sorted_lines(int n) {
  std::vector<std::string> all;
  const std::string text = lines(n);
  for (size_t at = 0; at < text.size(); at += 80) all.push_back(text.substr(at, 80));
  std::sort(all.begin(), all.end());
  std::string s;
  for (const std::string& l : all) s += l;
  return s;
}

// What is put at the name.
enum class kind { link_outside, fifo, folder, other_owner };
const char* kind_name(kind k) {
  switch (k) {
    case kind::link_outside: return "link";
    case kind::fifo: return "fifo";
    case kind::folder: return "folder";
    case kind::other_owner: return "other_owner";
  }
  return "?";
}

struct name_case {
  const char* label;
  std::string name;     // the name a run makes up
  const char* control;  // the run
  int lines;            // of IN.TXT
  bool fast;            // kept passes with a tiny memory budget (merge temporaries)
  uint16_t refused;     // the status when the name is refused; 0: the run goes around it
  bool mem_file;        // a memory-variable file: the run's status stays, the line says it
};

struct foreign_case {
  name_case at;
  kind what;
};

void PrintTo(const foreign_case& c, std::ostream* os) { *os << c.at.label << "_" << kind_name(c.what); }

constexpr const char* kSort = "S(1,6,C,A)";

// 600 paragraphs: 2,000 lines take several passes, 4,000 more than 30.
const std::vector<name_case> kNames = {
    {"FirstWorkFile", "SORTWORK.001", kSort, 2000, false, status::kCreateDestination, false},
    {"SecondWorkFile", "SORTWORK.002", kSort, 2000, false, status::kCreateDestination, false},
    {"IntermediateMerge", "SORTWORK.00X", kSort, 4000, false, status::kCreateDestination, false},
    {"HeaderWorkFile", "SORTWORK.00Z", "BYPA (80,R) S(1,6,C,A)", 20, false, status::kCreateHeaderWork, false},
    {"MergeTemporary", "SORT0000.TMP", kSort, 2000, true, 0, false},
    // The name the temporary output had before (process and count): an
    // attacker's guess; the temporary has no name now, or a random one.
    {"GuessedTemporaryOutput", "OUT.TXT." + std::to_string(::getpid()) + "-1.tmp", kSort, 20, false, 0,
     false},
    {"CountFile", "ZULCOUNT.MEM", "FILE (DB3, MEM) S(1,1,C,A)", 0, false, 0, true},
    {"StatusFile", "ZULSTAT.MEM", "FILE (DB3, MEM) S(1,1,C,A)", 0, false, 0, true},
};

std::vector<foreign_case> all_cases() {
  std::vector<foreign_case> out;
  for (const name_case& n : kNames)
    for (const kind k : {kind::link_outside, kind::fifo, kind::folder, kind::other_owner})
      out.push_back({n, k});
  return out;
}

class ForeignNames : public testing_support::ScratchDir,
                     public ::testing::WithParamInterface<foreign_case> {};

TEST_P(ForeignNames, TheFileOutsideKeepsItsBytesAndTheRunGoesAroundOrRefuses) {
  const foreign_case& c = GetParam();
  if (c.what == kind::other_owner && ::geteuid() != 0)
    GTEST_SKIP() << "needs root to make another user's file";
  std::filesystem::create_directory("outside");
  write_file("outside/precious.txt", "precious");
  write_file("OUT.TXT", "the earlier output");
  // A DB3 input of no records for the memory-variable runs.
  if (c.at.mem_file) {
    std::string header(32, '\0');
    header[0] = 3;
    header[8] = 65;
    header[10] = 1;
    std::string field(32, '\0');
    field.replace(0, 1, "A");
    field[11] = 'C';
    field[16] = 1;
    write_file("IN.TXT", header + field + "\x0D\x1A");
  } else {
    write_file("IN.TXT", (std::string(c.at.control).rfind("BYPA", 0) == 0 ? std::string(80, 'H') : "") +
                             lines(c.at.lines));
  }
  switch (c.what) {
    case kind::link_outside: std::filesystem::create_symlink("outside/precious.txt", c.at.name); break;
    case kind::fifo: ASSERT_EQ(::mkfifo(c.at.name.c_str(), 0600), 0); break;
    case kind::folder: std::filesystem::create_directory(c.at.name); break;
    case kind::other_owner:
      write_file(c.at.name, "theirs");
      ASSERT_EQ(::chown(c.at.name.c_str(), 65534, 65534), 0);
      break;
  }
  dos::faulty_services dos(600);
  engine::run_options options;
  if (c.at.fast) {
    options.merge = engine::merge_schedule::total_order;
    options.memory_bytes = 1;  // every pass goes to a temporary file
  }
  engine::failure_facts facts;
  options.failure = &facts;
  int16_t count = 0;
  int16_t code = 0;
  uint32_t full = 0;
  engine::run_sort_with(dos, options, "IN.TXT", "OUT.TXT", c.at.control, &count, &code, &full);

  EXPECT_EQ(read_file("outside/precious.txt"), "precious");
  const bool refused = c.at.refused != 0;
  if (c.at.mem_file) {
    EXPECT_EQ(code, 0);
    EXPECT_EQ(dos.console(), "Error writing dBASEIII memory variables");
  } else if (refused) {
    EXPECT_EQ(code, c.at.refused);
    EXPECT_EQ(facts.cause, engine::failure_cause::taken_name);
    EXPECT_EQ(std::string(facts.file), c.at.name);
    EXPECT_EQ(read_file("OUT.TXT"), "the earlier output");
  } else {
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read_file("OUT.TXT"), sorted_lines(c.at.lines) + "\x1A");
    if (c.at.fast) {  // the run met the name and went on with the next
      EXPECT_NE(std::find(dos.created().begin(), dos.created().end(), c.at.name), dos.created().end());
    }
  }
  // What stood at the name is still there, as it was.
  struct stat sb;
  ASSERT_EQ(::lstat(c.at.name.c_str(), &sb), 0);
  switch (c.what) {
    case kind::link_outside: EXPECT_TRUE(S_ISLNK(sb.st_mode)); break;
    case kind::fifo: EXPECT_TRUE(S_ISFIFO(sb.st_mode)); break;
    case kind::folder: EXPECT_TRUE(S_ISDIR(sb.st_mode)); break;
    case kind::other_owner:
      EXPECT_EQ(sb.st_uid, 65534u);
      EXPECT_EQ(read_file(c.at.name), "theirs");
      break;
  }
  EXPECT_EQ(dos.open_handles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Names, ForeignNames, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<foreign_case>& p) {
                           return std::string(p.param.at.label) + "_" + kind_name(p.param.what);
                         });

class StaleFiles : public testing_support::ScratchDir {};

// A regular file of the runner's own at a name of the set is one that a
// killed run left: it is removed and made anew, never read.
TEST_F(StaleFiles, AStaleFileOfOnesOwnIsMadeAnew) {
  write_file("IN.TXT", std::string(80, 'H') + lines(2000));
  for (const char* name : {"SORTWORK.001", "sortwork.002", "SORTWORK.00Z"}) write_file(name, "stale bytes");
  dos::faulty_services dos(600);
  const auto r = testing_support::sort_run("IN.TXT", "OUT.TXT", "BYPA (80,R) S(1,6,C,A)", &dos);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file("OUT.TXT"), std::string(80, 'H') + sorted_lines(2000) + "\x1A");
  EXPECT_TRUE(testing_support::work_files_left().empty());
}

}  // namespace
