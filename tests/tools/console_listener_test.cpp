// sortrun's console: the progress line is cleared before every other
// message, a warning of the engine, a message of the program, and the
// line of an interrupt, so that no message is printed onto the line.
#include "tools/console_listener.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "platform/interrupt_cleanup.h"
#include "tools/messages.h"

namespace {

using namespace std::chrono_literals;

// Carriage return, then the terminal sequence that erases from the cursor to the end of the line:
// the line is wiped in place, without a line feed.
const std::string kClear = "\r\033[K";

// Only the final-merge fields are set; the rest keep their defaults, which is why the expected
// lines read "0 records read, 0 passes".
engine::run_progress writing(uint32_t written, uint32_t total) {
  engine::run_progress p;
  p.at = engine::run_progress::stage::merging;
  p.final_merge = true;
  p.merged = written;
  p.to_merge = total;
  return p;
}

class ConsoleListener : public ::testing::Test {
 protected:
  void SetUp() override { out_ = std::tmpfile(); }
  void TearDown() override { std::fclose(out_); }
  // Flushes first so buffered text is in the file, then reads from the start. Reading to the end
  // leaves the position there, so a second call returns the whole text again.
  std::string written() {
    std::fflush(out_);
    std::rewind(out_);
    std::string s;
    for (int c; (c = std::fgetc(out_)) != EOF;) s.push_back(static_cast<char>(c));
    return s;
  }
  // The listener's clock reads now_ through this fixture, so a test moves time by adding to now_
  // and never sleeps.
  sortrun::console_listener make(bool on) {
    return sortrun::console_listener(out_, on, [this] { return now_; });
  }
  FILE* out_ = nullptr;
  std::chrono::steady_clock::time_point now_{};
};

// 65536 of 262144 is a quarter, hence 25%. The erase at the end removes what a longer earlier line
// would leave behind.
const std::string kLine =
    "\rsortrun: 0 records read, 0 passes; writing the output: 65536 of 262144 records (25%)\033[K";

// The second report is drawn although the clock has not moved since the first. finish() adds
// nothing here, because say() has already cleared the line.
TEST_F(ConsoleListener, TheLineGoesBeforeAWarningAndAMessageAndComesBack) {
  sortrun::console_listener listener = make(true);
  now_ += 2s;
  listener.progress(writing(65536, 262144));
  listener.incomplete_record_dropped("IN.TXT", 3, true);
  listener.progress(writing(131072, 262144));
  listener.say("sortrun: a message\n");
  listener.finish();
  const std::string warning = sortrun::dropped_bytes_warning("IN.TXT", 3, true);
  EXPECT_EQ(written(),
            kLine + kClear + warning +
                "\rsortrun: 0 records read, 0 passes; writing the output: 131072 of 262144 records "
                "(50%)\033[K" +
                kClear + "sortrun: a message\n");
}

TEST_F(ConsoleListener, WithoutTheLineMessagesStandAlone) {
  sortrun::console_listener listener = make(false);
  now_ += 2s;
  listener.progress(writing(65536, 262144));
  listener.incomplete_record_dropped("IN.TXT", 3, true);
  listener.finish();
  EXPECT_EQ(written(), sortrun::dropped_bytes_warning("IN.TXT", 3, true));
}

// What the engine writes on the console (the diskette prompt) comes after
// the line is cleared.
TEST_F(ConsoleListener, TheLineGoesBeforeTheEnginesConsoleOutput) {
  sortrun::console_listener listener = make(true);
  sortrun::console_services services(600);
  // The line goes to out_ and the prompt to standard output, so each is captured and compared
  // separately.
  services.clear_before_console(&listener);
  now_ += 2s;
  listener.progress(writing(65536, 262144));
  testing::internal::CaptureStdout();
  services.console_write("strike any key", 14);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "strike any key");
  EXPECT_EQ(written(), kLine + kClear);
}

// What a process prints on standard error when SIGINT stops it, with the
// progress line shown or not.
std::string interrupted_output(bool line_on, int& exit_code) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "no pipe";
  // Empties the stdio buffers before the fork, so the child holds no copy of pending output that
  // could be written twice.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDERR_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    dos::install_interrupt_cleanup("sortrun");
    auto now = std::chrono::steady_clock::time_point{};
    sortrun::console_listener listener(stderr, line_on, [&now] { return now; });
    now += 2s;
    listener.progress(writing(65536, 262144));
    ::raise(SIGINT);
    ::_exit(0);  // not reached: the handler ends the process
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buffer[256];
  // Ends when no write end is open, which is why the parent closes its own first. Reading before
  // waitpid keeps a full pipe from blocking the child.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  // -1 stands for a child that a signal killed, so 130 (128 + 2 for SIGINT) proves that it exited
  // by itself.
  exit_code = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return text;
}

TEST(ConsoleListenerInterrupt, TheLineIsClearedBeforeTheInterruptedLine) {
  const std::string interrupted =
      "sortrun: interrupted by SIGINT; the run's work files and unfinished output are removed\n";
  int code = -1;
  EXPECT_EQ(interrupted_output(true, code), kLine + kClear + interrupted);
  EXPECT_EQ(code, 130);
  EXPECT_EQ(interrupted_output(false, code), interrupted);
  EXPECT_EQ(code, 130);
}

}  // namespace
