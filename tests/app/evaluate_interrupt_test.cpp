// evaluate stopped by SIGINT, SIGTERM or SIGHUP in the middle of its sort
// runs: it says so on standard error, ends with 128 + the signal number and
// leaves no work file and no unfinished output behind.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/dbf_fixture.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::child_process;
using testing_support::file_exists;
using testing_support::program;
using testing_support::read_file;
using testing_support::source_path;
using testing_support::stopped;
using testing_support::temporaries_left;
using testing_support::work_files_left;

// The sample's competition 4 with its records repeated to about `records`:
// a run long enough to be caught in the middle.
void write_long_competition(const std::string& name, size_t records) {
  const std::string sample = app_testing::sample_competition(4);
  const std::string body = sample.substr(app_testing::kSampleHeader,
                                         app_testing::record_count(sample) * app_testing::kSampleRecord);
  const size_t copies = records / app_testing::record_count(sample) + 1;
  std::string header = sample.substr(0, app_testing::kSampleHeader);
  const uint32_t count = static_cast<uint32_t>(copies * app_testing::record_count(sample));
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
  std::ofstream out(name, std::ios::binary);
  out << header;
  for (size_t c = 0; c < copies; ++c) out << body;
}

class EvaluateInterrupt : public testing_support::ScratchDir {};

TEST_F(EvaluateInterrupt, TheRunsFilesGoAndTheExitCodeIs128PlusTheSignal) {
  const struct {
    int sig;
    const char* name;
  } rows[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // The process is stopped as soon as the first run's S3.t is there,
    // inside the long second run; should that run have ended already, the
    // attempt is made again.
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
      for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
      std::filesystem::copy_file(source_path("examples/season/WKN3.dbf"), "WKN3.dbf");
      write_long_competition("WKN4.dbf", 250000u << attempt);
      child_process run({program("evaluate")}, {}, "stdout.txt", "stderr.txt");
      ASSERT_TRUE(run.started());
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!file_exists("S3.t") && std::chrono::steady_clock::now() < limit) {
      }
      ::kill(run.pid(), SIGSTOP);
      ASSERT_TRUE(testing_support::wait_until([&] { return stopped(run.pid()); }, 20000));
      caught = !file_exists("S4.t");
      run.signal(r.sig);
      ::kill(run.pid(), SIGCONT);
      const int code = run.wait();
      if (!caught) continue;
      EXPECT_EQ(code, 128 + r.sig);
      EXPECT_NE(read_file("stderr.txt").find(std::string("evaluate: interrupted by ") + r.name),
                std::string::npos);
      EXPECT_TRUE(work_files_left().empty());
      EXPECT_TRUE(temporaries_left().empty());
      EXPECT_FALSE(file_exists("S4.t"));
      EXPECT_FALSE(file_exists("best.txt"));
    }
    EXPECT_TRUE(caught) << "the run of competition 4 ended before it could be stopped, five times";
  }
}

// Stopped right behind each rename of a file into place (a hook of test
// builds), an evaluation that gets SIGINT once best.txt is in place has
// its ranking complete: it ends as it would have, with exit code 0, and
// says that the signal came after best.txt was complete.
TEST_F(EvaluateInterrupt, ASignalAfterBestTxtIsInPlaceKeepsTheEvaluationsResult) {
  for (const int n : {3, 4, 7, 8, 9, 10, 17, 18, 21, 22}) {
    const std::string name = "WKN" + std::to_string(n) + ".dbf";
    std::filesystem::copy_file(source_path("examples/season/" + name), name);
  }
  child_process run({program("evaluate")}, {"SORTRUN_TEST_STOP_AFTER_COMMIT=1"}, "stdout.txt", "stderr.txt");
  ASSERT_TRUE(run.started());
  // Every stop is one file put in place; SIGINT goes in at the first stop
  // that finds best.txt there.
  bool signalled = false;
  int stops = 0;
  while (run.wait_stopped()) {
    ++stops;
    if (!signalled && file_exists("best.txt")) {
      run.signal(SIGINT);
      signalled = true;
    }
    run.signal(SIGCONT);
  }
  const int code = run.wait();
  ASSERT_TRUE(signalled) << "best.txt never appeared in " << stops << " stops; exit " << code << "\n"
                         << read_file("stderr.txt");
  EXPECT_EQ(code, 0);
  const std::string err = read_file("stderr.txt");
  EXPECT_NE(err.find("evaluate: SIGINT came after best.txt was complete"), std::string::npos) << err;
  EXPECT_EQ(err.find("removed"), std::string::npos) << err;
  EXPECT_EQ(read_file("best.txt"), read_file(source_path("tests/app/golden/best.txt")));
  EXPECT_TRUE(temporaries_left().empty());
}

}  // namespace
