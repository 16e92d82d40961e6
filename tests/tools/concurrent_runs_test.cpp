// Several runs at once in one folder, each large enough for work files and
// intermediate merges: every run claims a work-file set of its own (or,
// with USER, waits for its set), and every output is right.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix_dos.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::child_process;
using testing_support::program;
using testing_support::read_file;
using testing_support::sort_run;
using testing_support::temporaries_left;
using testing_support::work_files_left;
using testing_support::write_file;

// n 80-byte lines with distinct keys; the seed makes each run's input its own.
std::vector<std::string> lines_for(int n, unsigned seed) {
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) {
    char text[96];
    std::snprintf(text, sizeof text, "%07u run %u line %d", (i * 7919u + seed * 104729u) % 10000000u, seed,
                  i);
    std::string l = text;
    l.resize(78, '.');
    lines.push_back(l + "\r\n");
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l;
  return s;
}

constexpr int kLines = 3100;

struct at_once_case {
  int runs;
  const char* control;
};

void PrintTo(const at_once_case& c, std::ostream* os) { *os << c.runs << " runs, " << c.control; }

class ConcurrentRuns : public testing_support::ScratchDir,
                       public ::testing::WithParamInterface<at_once_case> {
 protected:
  // Writes IN<k>.TXT and returns the sorted output each run must write.
  std::vector<std::string> inputs(int runs) {
    std::vector<std::string> expected;
    for (int k = 0; k < runs; ++k) {
      std::vector<std::string> lines = lines_for(kLines, static_cast<unsigned>(k + 1));  // 62 passes
      write_file("IN" + std::to_string(k) + ".TXT", joined(lines));
      std::sort(lines.begin(), lines.end());
      expected.push_back(joined(lines) + "\x1A");
    }
    return expected;
  }
};

class ConcurrentRunsAcrossNamespaces : public ConcurrentRuns {};

// Starts the runs as processes and checks every output.
void run_processes(const std::vector<std::string>& expected, const char* control) {
  const int count = static_cast<int>(expected.size());
  std::vector<std::unique_ptr<child_process>> runs;
  for (int k = 0; k < count; ++k) {
    const std::string n = std::to_string(k);
    runs.push_back(std::make_unique<child_process>(
        std::vector<std::string>{program("sortrun"), "IN" + n + ".TXT", "OUT" + n + ".TXT", control},
        std::vector<std::string>{"SORTRUN_FREE_PARAGRAPHS=600"}, "stdout" + n + ".txt",
        "stderr" + n + ".txt"));
    ASSERT_TRUE(runs.back()->started());
  }
  for (int k = 0; k < count; ++k) {
    const std::string n = std::to_string(k);
    EXPECT_EQ(runs[k]->wait(), 0) << "run " << k << ": " << read_file("stderr" + n + ".txt");
    EXPECT_EQ(read_file("stdout" + n + ".txt"), "records=3100 status=0\n") << "run " << k;
    EXPECT_TRUE(read_file("OUT" + n + ".TXT") == expected[k]) << "run " << k << " wrote a wrong output";
  }
  EXPECT_TRUE(work_files_left().empty());
  EXPECT_TRUE(temporaries_left().empty());
}

TEST_P(ConcurrentRuns, EachProcessWritesItsOwnCorrectOutput) {
  const at_once_case& c = GetParam();
  run_processes(inputs(c.runs), c.control);
}

// More runs that need work files than a folder has sets (36): the runs
// that find every set held wait for one to be given up.
TEST_F(ConcurrentRuns, FortyRunsWithWorkFilesInOneFolderAllSucceed) {
  run_processes(inputs(40), "S(1,7,Z,A)");
}

INSTANTIATE_TEST_SUITE_P(AtOnce, ConcurrentRuns,
                         ::testing::Values(at_once_case{2, "S(1,7,C,A)"}, at_once_case{4, "S(1,7,C,A)"},
                                           at_once_case{2, "S(1,7,C,A) USER (5)"},
                                           at_once_case{4, "S(1,7,C,A) USER (5)"}),
                         [](const ::testing::TestParamInfo<at_once_case>& param) {
                           return std::to_string(param.param.runs) +
                                  (std::string(param.param.control).find("USER") != std::string::npos
                                       ? "RunsWithUserWaitForTheirSet"
                                       : "RunsTakeSetsOfTheirOwn");
                         });

// The same with threads of one process, each with its own services.
TEST_P(ConcurrentRuns, EachThreadWritesItsOwnCorrectOutput) {
  const at_once_case& c = GetParam();
  const std::vector<std::string> expected = inputs(c.runs);
  std::vector<testing_support::run_result> results(static_cast<size_t>(c.runs));
  std::vector<std::thread> threads;
  for (int k = 0; k < c.runs; ++k)
    threads.emplace_back([&, k] {
      dos::posix_services services(600);
      const std::string n = std::to_string(k);
      results[static_cast<size_t>(k)] = sort_run("IN" + n + ".TXT", "OUT" + n + ".TXT", c.control, &services);
    });
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < c.runs; ++k) {
    EXPECT_EQ(results[static_cast<size_t>(k)].status, 0) << "run " << k;
    EXPECT_TRUE(read_file("OUT" + std::to_string(k) + ".TXT") == expected[k]) << "run " << k;
  }
  EXPECT_TRUE(work_files_left().empty());
}

// A run with USER whose set another holds says so after a second of
// waiting, and goes on when the set is free. (Its work files are those of
// the cascade, which a zoned key on text lines takes.)
TEST_F(ConcurrentRunsAcrossNamespaces, AWaitingRunSaysSoAfterASecond) {
  const std::vector<std::string> expected = inputs(1);
  dos::posix_services holder;
  uint16_t claim = 0;
  ASSERT_TRUE(holder.claim("SORTWORK.50", false, claim));
  const auto start = std::chrono::steady_clock::now();
  child_process run({program("sortrun"), "IN0.TXT", "OUT0.TXT", "S(1,7,Z,A) USER (5)"},
                    {"SORTRUN_FREE_PARAGRAPHS=600"}, "stdout.txt", "stderr.txt");
  ASSERT_TRUE(run.started());
  const std::string said =
      "sortrun: waiting for another run to finish with the work files SORTWORK.501 to SORTWORK.50U (its USER "
      "set)\n";
  ASSERT_TRUE(testing_support::wait_until([&] { return read_file("stderr.txt") == said; }, 20000))
      << read_file("stderr.txt");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(read_file("stdout.txt"), "");  // still waiting
  ASSERT_TRUE(holder.close(claim));
  EXPECT_EQ(run.wait(), 0);
  EXPECT_EQ(read_file("stderr.txt"), said);  // once
  EXPECT_TRUE(read_file("OUT0.TXT") == expected[0]);
}

// Two runs in two containers on one volume: each in a network namespace
// of its own (where abstract sockets are not shared), and each also in a
// process namespace of its own (where process numbers repeat). Both wait
// for the same USER set through the work files of the cascade (a zoned
// key on text lines takes it), so a claim that did not hold between them
// would mix their work files.
TEST_F(ConcurrentRunsAcrossNamespaces, RunsInOtherNamespacesStillExcludeEachOther) {
  struct row {
    const char* name;
    std::vector<std::string> unshare;
  };
  const row rows[] = {{"network", {"-n"}}, {"network and process", {"-n", "-p", "-f"}}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string probe = "unshare";
    for (const std::string& a : r.unshare) probe += " " + a;
    int code = -1;
    testing_support::run_command(probe + " true 2>/dev/null", &code);
    if (code != 0) {
      std::printf("skipped: '%s' is not permitted here\n", probe.c_str());
      continue;
    }
    const std::vector<std::string> expected = inputs(2);
    std::vector<std::unique_ptr<child_process>> runs;
    for (int k = 0; k < 2; ++k) {
      const std::string n = std::to_string(k);
      std::vector<std::string> args{"/usr/bin/unshare"};
      args.insert(args.end(), r.unshare.begin(), r.unshare.end());
      args.insert(args.end(),
                  {program("sortrun"), "IN" + n + ".TXT", "OUT" + n + ".TXT", "S(1,7,Z,A) USER (5)"});
      runs.push_back(std::make_unique<child_process>(args,
                                                     std::vector<std::string>{"SORTRUN_FREE_PARAGRAPHS=600"},
                                                     "stdout" + n + ".txt", "stderr" + n + ".txt"));
      ASSERT_TRUE(runs.back()->started());
    }
    for (int k = 0; k < 2; ++k) {
      const std::string n = std::to_string(k);
      EXPECT_EQ(runs[k]->wait(), 0) << "run " << k << ": " << read_file("stderr" + n + ".txt");
      EXPECT_EQ(read_file("stdout" + n + ".txt"), "records=3100 status=0\n") << "run " << k;
      EXPECT_TRUE(read_file("OUT" + n + ".TXT") == expected[k]) << "run " << k << " wrote a wrong output";
    }
    EXPECT_TRUE(work_files_left().empty());  // the lock file too
    EXPECT_TRUE(temporaries_left().empty());
  }
}

}  // namespace
