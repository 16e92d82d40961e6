// evaluate stopped by SIGINT, SIGTERM or SIGHUP in the middle of its sort
// runs: it says so on standard error, ends with 128 + the signal number and
// leaves no work file and no unfinished output behind.
#include <signal.h>

#include <filesystem>
#include <string>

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

class EvaluateInterrupt : public testing_support::ScratchDir {};

TEST_F(EvaluateInterrupt, TheRunsFilesGoAndTheExitCodeIs128PlusTheSignal) {
  const struct {
    int sig;
    const char* name;
  } rows[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
    std::filesystem::copy_file(source_path("examples/season/WKN3.dbf"), "WKN3.dbf");
    std::filesystem::copy_file(source_path("examples/season/WKN4.dbf"), "WKN4.dbf");
    // A test build stops the evaluation right behind the rename of its
    // first output, S3.t, with eleven runs still to come.
    child_process run({program("evaluate")}, {"SORTRUN_TEST_STOP_AFTER_COMMIT=1"}, "stdout.txt",
                      "stderr.txt");
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(testing_support::wait_until([&] { return stopped(run.pid()); }, 20000));
    EXPECT_TRUE(file_exists("S3.t"));
    run.signal(r.sig);
    run.signal(SIGCONT);
    EXPECT_EQ(run.wait(), 128 + r.sig);
    EXPECT_NE(read_file("stderr.txt").find(std::string("evaluate: interrupted by ") + r.name),
              std::string::npos);
    EXPECT_TRUE(work_files_left().empty());
    EXPECT_TRUE(temporaries_left().empty());
    EXPECT_FALSE(file_exists("S4.t"));
    EXPECT_FALSE(file_exists("best.txt"));
  }
}

}  // namespace
