// Clean-up on interrupt: the registry of scratch files, and a process that
// is stopped by SIGINT, SIGTERM or SIGHUP removes exactly the tracked
// files, says so on standard error and ends with 128 + the signal number.
#include "platform/interrupt_cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/posix_dos.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::file_exists;
using testing_support::read_file;
using testing_support::write_file;

class InterruptCleanup : public testing_support::ScratchDir {};

TEST_F(InterruptCleanup, TheRegistryHandsOutTicketsAndForgetsThem) {
  const int before = dos::scratch::tracked();
  uint16_t a = 0, b = 0;
  ASSERT_TRUE(dos::scratch::track("A.TMP", a));
  ASSERT_TRUE(dos::scratch::track("B.TMP", b));
  EXPECT_NE(a, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(dos::scratch::tracked(), before + 2);
  dos::scratch::untrack(a);
  dos::scratch::untrack(a);  // a second time changes nothing
  EXPECT_EQ(dos::scratch::tracked(), before + 1);
  dos::scratch::untrack(b);
  EXPECT_EQ(dos::scratch::tracked(), before);
  uint16_t t = 0;
  EXPECT_FALSE(dos::scratch::track("", t));
  EXPECT_FALSE(dos::scratch::track(std::string(dos::kPathSize, 'x').c_str(), t));
}

TEST_F(InterruptCleanup, AFullRegistryRefusesMore) {
  std::vector<uint16_t> tickets;
  uint16_t t = 0;
  while (tickets.size() < 10000 && dos::scratch::track("F.TMP", t)) tickets.push_back(t);
  EXPECT_LT(tickets.size(), 10000u);
  EXPECT_GE(tickets.size(), 128u);  // room for several runs at once
  for (const uint16_t k : tickets) dos::scratch::untrack(k);
}

// A child that installs the clean-up, tracks A.TMP and b.tmp through the
// services, creates them and C.TMP, reports that it is ready and waits to
// be stopped. Its standard error goes to child.err.
pid_t start_child(bool ignore_hangup) {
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
  const int err = ::open("child.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(err, STDERR_FILENO);
  if (ignore_hangup) ::signal(SIGHUP, SIG_IGN);
  dos::install_interrupt_cleanup("child");
  dos::posix_services d;
  bool ok = true;
  for (const char* name : {"A.TMP", "b.tmp", "C.TMP"}) {
    uint16_t ticket = 0, h = 0;
    if (name[0] != 'C') ok = ok && d.track_scratch(name, ticket);
    ok = ok && d.create(name, h);
  }
  const char c = ok ? 'y' : 'n';
  if (::write(ready[1], &c, 1) != 1) ::_exit(1);
  for (;;) ::pause();
}

int exit_code_after(pid_t child, int sig) {
  ::kill(child, sig);
  int wstatus = 0;
  if (::waitpid(child, &wstatus, 0) != child) return -1;
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

TEST_F(InterruptCleanup, ASignalRemovesTheTrackedFilesAndEndsWith128PlusItsNumber) {
  const struct {
    int sig;
    const char* name;
  } rows[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const pid_t child = start_child(false);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(file_exists("A.TMP"));
    EXPECT_EQ(exit_code_after(child, r.sig), 128 + r.sig);
    EXPECT_FALSE(file_exists("A.TMP"));
    EXPECT_FALSE(file_exists("b.tmp"));
    EXPECT_TRUE(file_exists("C.TMP"));  // not tracked: not the run's
    EXPECT_EQ(read_file("child.err"), std::string("child: interrupted by ") + r.name +
                                          "; the run's work files and unfinished output are removed\n");
  }
}

TEST_F(InterruptCleanup, ASignalIgnoredAtStartStaysIgnored) {
  const pid_t child = start_child(true);
  ASSERT_GT(child, 0);
  ::kill(child, SIGHUP);
  ::usleep(50 * 1000);
  int wstatus = 0;
  EXPECT_EQ(::waitpid(child, &wstatus, WNOHANG), 0);  // still running
  EXPECT_TRUE(file_exists("A.TMP"));
  EXPECT_EQ(exit_code_after(child, SIGTERM), 128 + SIGTERM);
  EXPECT_FALSE(file_exists("A.TMP"));
}

// The lock files of claims. A child holds a claim (its lock file locked
// through the services), has created a lock file it has not locked yet
// (the moment between open and flock) and waits for a lock file this
// process holds; stopped, it removes the first two and leaves the third,
// which another run holds.
TEST_F(InterruptCleanup, ASignalRemovesTheRunsLockFilesAndNeverOneThatAnotherRunHolds) {
  const int held = ::open("HELD.LCK", O_RDONLY | O_CREAT, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(held);  // the parent's lock stays: it is the parent's description
    const int err = ::open("child.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, STDERR_FILENO);
    dos::install_interrupt_cleanup("child");
    dos::posix_services d;
    uint16_t claim = 0, unlocked = 0, waiting = 0;
    bool ok = d.claim("SORTWORK.00", false, claim);
    ok = ok && dos::scratch::track_lock("OPENED.LCK", unlocked);
    const int opened = ::open("OPENED.LCK", O_RDONLY | O_CREAT, 0644);
    dos::scratch::lock_through(unlocked, opened);
    ok = ok && opened >= 0 && dos::scratch::track_lock("HELD.LCK", waiting);
    const int other = ::open("HELD.LCK", O_RDONLY);
    dos::scratch::lock_through(waiting, other);
    ok = ok && other >= 0;
    const char c = ok ? 'y' : 'n';
    if (::write(ready[1], &c, 1) != 1) ::_exit(1);
    ::flock(other, LOCK_EX);  // waits for the parent
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(c, 'y');
  ASSERT_TRUE(file_exists("SORTWORK.00.LCK"));
  ::usleep(20 * 1000);  // into its wait
  EXPECT_EQ(exit_code_after(child, SIGINT), 128 + SIGINT);
  EXPECT_FALSE(file_exists("SORTWORK.00.LCK"));
  EXPECT_FALSE(file_exists("OPENED.LCK"));
  EXPECT_TRUE(file_exists("HELD.LCK"));
  ::close(held);
}

}  // namespace
