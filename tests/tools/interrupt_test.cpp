// sortrun stopped from outside: SIGINT, SIGTERM and SIGHUP remove the
// run's work files and its unfinished output and end it with 128 + the
// signal number; a run killed outright (SIGKILL, no clean-up possible)
// during the final merge of a plain sort onto its own input leaves that
// input whole.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix_dos.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::child_process;
using testing_support::file_exists;
using testing_support::program;
using testing_support::read_file;
using testing_support::stopped;
using testing_support::temporaries_left;
using testing_support::unnamed_file_size;
using testing_support::wait_until;
using testing_support::work_files_left;
using testing_support::write_file;

// n lines of width bytes (CR LF included) with distinct 6-digit keys in
// scrambled order.
std::vector<std::string> keyed_lines(int n, size_t width) {
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "%06u", static_cast<unsigned>((i * 7919L) % 1000000L));
    std::string line = key;
    line.resize(width - 2, '.');
    lines.push_back(line + "\r\n");
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l;
  return s;
}

struct signal_row {
  int sig;
  const char* name;
};
const signal_row kSignals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

class Interrupt : public testing_support::ScratchDir {};

// The run waits at the diskette prompt of its final merge: its sorted
// strings and its header work file are on disk.
TEST_F(Interrupt, AtTheFinalMergeTheWorkFilesGo) {
  const std::string input = "HEAD" + joined(keyed_lines(400, 80));
  for (const signal_row& s : kSignals) {
    SCOPED_TRACE(s.name);
    write_file("IN.TXT", input);
    write_file("OUT.TXT", "an earlier output");
    child_process run({program("sortrun"), "IN.TXT", "OUT.TXT", "BYPA (4,R) S(1,6,C,A) PAUS"},
                      {"SORTRUN_FREE_PARAGRAPHS=600"}, "stdout.txt", "stderr.txt");
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(wait_until([] { return read_file("stdout.txt").find("strike any key") != std::string::npos; },
                           20000));
    EXPECT_GE(work_files_left().size(), 9u);  // 8 strings and the header work file
    run.signal(s.sig);
    EXPECT_EQ(run.wait(), 128 + s.sig);
    EXPECT_TRUE(work_files_left().empty());
    EXPECT_TRUE(temporaries_left().empty());
    EXPECT_EQ(read_file("OUT.TXT"), "an earlier output");
    EXPECT_EQ(read_file("IN.TXT"), input);
    EXPECT_NE(read_file("stderr.txt").find(std::string("sortrun: interrupted by ") + s.name),
              std::string::npos);
  }
}

// A copy without SORT of a file and then a pipe: the passes of the file
// are in the output's temporary file (which has no name), and the run
// waits for the pipe to be opened by a writer, which never comes.
TEST_F(Interrupt, WhileTheOutputIsWrittenItsTemporaryFileGoes) {
  const std::string input = joined(keyed_lines(600, 16));  // more than two passes of 600 paragraphs
  write_file("IN.TXT", input);
  ASSERT_EQ(::mkfifo("IN.FIFO", 0600), 0);
  for (const signal_row& s : kSignals) {
    SCOPED_TRACE(s.name);
    child_process run({program("sortrun"), "IN.TXT+IN.FIFO", "OUT.TXT", ""}, {"SORTRUN_FREE_PARAGRAPHS=600"},
                      "stdout.txt", "stderr.txt");
    ASSERT_TRUE(run.started());
    // The temporary has no name while it is written.
    ASSERT_TRUE(wait_until([&] { return unnamed_file_size(run.pid()) >= 2 * 253 * 16; }, 20000));
    EXPECT_TRUE(temporaries_left().empty());
    run.signal(s.sig);
    EXPECT_EQ(run.wait(), 128 + s.sig);
    EXPECT_TRUE(temporaries_left().empty());
    EXPECT_FALSE(file_exists("OUT.TXT"));
    EXPECT_EQ(read_file("IN.TXT"), input);
    EXPECT_NE(read_file("stderr.txt").find("interrupted"), std::string::npos);
  }
}

// Killed while the final merge writes the sorted input back over itself:
// the input is either as it was or wholly sorted, never cut short.
TEST_F(Interrupt, AKilledPlainSortOntoItsOwnInputLeavesItWhole) {
  std::vector<std::string> lines = keyed_lines(200000, 80);
  const std::string original = joined(lines);
  std::sort(lines.begin(), lines.end());
  const std::string sorted = joined(lines) + "\x1A";
  write_file("IN.TXT", original);
  child_process run({program("sortrun"), "IN.TXT", "IN.TXT", "S(1,6,C,A)"}, {}, "stdout.txt", "stderr.txt");
  ASSERT_TRUE(run.started());
  const bool merging = wait_until([&] { return unnamed_file_size(run.pid()) > 0; }, 60000);
  run.signal(SIGKILL);
  EXPECT_EQ(run.wait(), 128 + SIGKILL);
  EXPECT_TRUE(merging) << "the final merge was not seen";
  const std::string after = read_file("IN.TXT");
  EXPECT_TRUE(after == original || after == sorted) << "the input holds " << after.size() << " bytes";
}

// Stopped right behind the rename of its output (a hook of test builds),
// a run that gets its signal there has a complete output already: it
// keeps it, finishes with its own exit code 0 and says the output is
// complete, never that it was removed.
TEST_F(Interrupt, ASignalRightAfterTheCommitKeepsTheOutputAndTheExitCode) {
  std::vector<std::string> lines = keyed_lines(400, 16);
  const std::string input = joined(lines);
  std::sort(lines.begin(), lines.end());
  const std::string sorted = joined(lines) + "\x1A";
  for (const signal_row& s : kSignals) {
    SCOPED_TRACE(s.name);
    write_file("IN.TXT", input);
    write_file("OUT.TXT", "an earlier output");
    child_process run({program("sortrun"), "IN.TXT", "OUT.TXT", "S(1,6,C,A)"},
                      {"SORTRUN_TEST_STOP_AFTER_COMMIT=1"}, "stdout.txt", "stderr.txt");
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(wait_until([&] { return stopped(run.pid()); }, 20000));
    EXPECT_EQ(read_file("OUT.TXT"), sorted);  // the rename has been made
    run.signal(s.sig);
    run.signal(SIGCONT);
    EXPECT_EQ(run.wait(), 0);
    EXPECT_EQ(read_file("OUT.TXT"), sorted);
    EXPECT_EQ(read_file("stdout.txt"), "records=400 status=0\n");
    const std::string err = read_file("stderr.txt");
    EXPECT_NE(err.find(std::string("sortrun: ") + s.name + " came after the output was complete"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("removed"), std::string::npos) << err;
    EXPECT_TRUE(temporaries_left().empty());
    EXPECT_TRUE(work_files_left().empty());
  }
}

// Stopped right before the rename of its output (a hook of test builds),
// with its complete output in a private folder beside the old one. An
// interrupt there is held until the rename is made: the run keeps the
// new output and says so. Killed outright there, it leaves the old output
// and its temporary, which the next run in the folder removes.
TEST_F(Interrupt, ARunStoppedBeforeItsRenameLeavesNothingAfterTheNextRun) {
  std::vector<std::string> lines = keyed_lines(400, 16);
  const std::string input = joined(lines);
  std::sort(lines.begin(), lines.end());
  const std::string sorted = joined(lines) + "\x1A";
  write_file("IN.TXT", input);
  for (const int sig : {SIGINT, SIGKILL}) {
    SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGKILL");
    write_file("OUT.TXT", "an earlier output");
    child_process run({program("sortrun"), "IN.TXT", "OUT.TXT", "S(1,6,C,A)"},
                      {"SORTRUN_TEST_STOP_BEFORE_RENAME=1"}, "stdout.txt", "stderr.txt");
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(wait_until([&] { return stopped(run.pid()); }, 20000));
    EXPECT_EQ(temporaries_left().size(), 1u);
    EXPECT_EQ(read_file("OUT.TXT"), "an earlier output");
    run.signal(sig);
    run.signal(SIGCONT);
    if (sig == SIGINT) {
      EXPECT_EQ(run.wait(), 0);
      EXPECT_EQ(read_file("OUT.TXT"), sorted);
      EXPECT_NE(read_file("stderr.txt").find("SIGINT came after the output was complete"), std::string::npos)
          << read_file("stderr.txt");
      EXPECT_TRUE(temporaries_left().empty());
    } else {
      EXPECT_EQ(run.wait(), 128 + SIGKILL);
      EXPECT_EQ(read_file("OUT.TXT"), "an earlier output");
      EXPECT_EQ(temporaries_left().size(), 1u);
      int code = -1;
      EXPECT_EQ(testing_support::run_command(program("sortrun") + " IN.TXT OTHER.TXT 'S(1,6,C,A)'", &code),
                "records=400 status=0\n");
      EXPECT_TRUE(temporaries_left().empty());
      EXPECT_EQ(read_file("OUT.TXT"), "an earlier output");
    }
    EXPECT_TRUE(work_files_left().empty());
  }
}

// A child that writes a temporary for A.TXT as on a file system without
// unnamed files (it has its name from the start), says so and waits;
// its pid, or -1.
pid_t start_writer() {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = ::fork();
  if (child != 0) {
    ::close(ready[1]);
    char c = 0;
    const bool ok = ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
    return ok ? child : -1;
  }
  dos::posix_services d;
  d.use_unnamed_temporaries(false);
  uint16_t h = 0, written = 0;
  const bool ok = d.create_temporary("A.TXT", h) && d.write(h, "half", 4, written);
  const char c = ok ? 'y' : 'n';
  if (::write(ready[1], &c, 1) != 1) ::_exit(1);
  for (;;) ::pause();
}

// A run killed outright while its temporary has a name leaves it behind;
// the next sortrun in that folder removes it, whatever its own output is,
// and leaves alone the one that a live run is still writing.
TEST_F(Interrupt, AKilledRunsTemporaryGoesWithTheNextRunInTheFolder) {
  // Ends a writer, however the test goes on.
  struct writer {
    pid_t pid = start_writer();
    void kill() {
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      pid = -1;
    }
    ~writer() { kill(); }
  };
  writer live;  // first: the second writer's temporary leaves it alone
  ASSERT_GT(live.pid, 0);
  writer killed;
  ASSERT_GT(killed.pid, 0);
  killed.kill();
  ASSERT_EQ(temporaries_left().size(), 2u);
  write_file("IN.TXT", "b\r\na\r\n");
  int code = -1;
  EXPECT_EQ(testing_support::run_command(program("sortrun") + " IN.TXT B.TXT 'S(1,1,C,A)'", &code),
            "records=2 status=0\n");
  EXPECT_EQ(temporaries_left().size(), 1u);  // the live one
  live.kill();
  EXPECT_EQ(testing_support::run_command(program("sortrun") + " IN.TXT C.TXT 'S(1,1,C,A)'", &code),
            "records=2 status=0\n");
  EXPECT_TRUE(temporaries_left().empty());
  EXPECT_FALSE(file_exists("A.TXT"));
}

// A reader that goes away (sortrun ... - | head -c 100): SIGPIPE cleans up
// like SIGINT and ends the run with 141, quietly. The cascade (a zoned
// key on text lines) has its work files on disk while it writes.
TEST_F(Interrupt, ABrokenPipeRemovesTheWorkFilesQuietly) {
  write_file("BIG.TXT", joined(keyed_lines(6000, 80)));
  int code = -1;
  const std::string out = testing_support::run_command(
      "SORTRUN_FREE_PARAGRAPHS=600 bash -c '" + program("sortrun") +
          " BIG.TXT - \"S(1,6,Z,A)\" 2>stderr.txt | head -c 100 >/dev/null; echo ${PIPESTATUS[0]}'",
      &code);
  EXPECT_EQ(out, "141\n");
  EXPECT_EQ(read_file("stderr.txt"), "");
  EXPECT_TRUE(work_files_left().empty());
  EXPECT_TRUE(temporaries_left().empty());
}

// Standard input is kept in the temporary folder (TMPDIR, else /tmp),
// never in the current folder: a TMPDIR that does not exist fails the
// open of "-", and the current folder sees no file.
TEST_F(Interrupt, StandardInputIsKeptInTheTemporaryFolder) {
  write_file("IN.TXT", "b\r\na\r\n");
  int code = -1;
  std::string out =
      testing_support::run_command("TMPDIR=" + std::filesystem::current_path().string() + "/none " +
                                       program("sortrun") + " - OUT.TXT 'S(1,1,C,A)' <IN.TXT 2>stderr.txt",
                                   &code);
  EXPECT_EQ(out, "records=0 status=214\n");
  EXPECT_NE(read_file("stderr.txt").find("/none (TMPDIR): No such file or directory"), std::string::npos)
      << read_file("stderr.txt");
  std::filesystem::create_directory("spool");
  out = testing_support::run_command("TMPDIR=" + std::filesystem::current_path().string() + "/spool " +
                                         program("sortrun") + " - OUT.TXT 'S(1,1,C,A)' <IN.TXT",
                                     &code);
  EXPECT_EQ(out, "records=2 status=0\n");
  EXPECT_EQ(read_file("OUT.TXT"), "a\r\nb\r\n\x1A");
  EXPECT_TRUE(std::filesystem::is_empty("spool"));
  out = testing_support::run_command(
      "env -u TMPDIR " + program("sortrun") + " - OUT.TXT 'S(1,1,C,A)' <IN.TXT", &code);
  EXPECT_EQ(out, "records=2 status=0\n");
}

}  // namespace
