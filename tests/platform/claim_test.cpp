// Claims of the POSIX services: one holder at a time per folder and name,
// across services, threads and processes; freed by close and by the end
// of the holding process, however it ends; a waiting claim; no lock file
// left behind, none followed.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/posix_dos.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace {

using testing_support::ScopedEnv;

class Claim : public testing_support::ScratchDir {};

bool can_claim(const char* name) {
  dos::posix_services d;
  uint16_t h = 0;
  if (!d.claim(name, false, h)) return false;
  EXPECT_TRUE(d.close(h));
  return true;
}

TEST_F(Claim, OneHolderPerFolderAndNameIgnoringCase) {
  std::filesystem::create_directory("b");
  const std::string drive = std::filesystem::absolute("b").string();
  ScopedEnv env("SORTRUN_DRIVE_B", drive.c_str());
  dos::posix_services holder;
  uint16_t h = 0;
  ASSERT_TRUE(holder.claim("SORTWORK.00", false, h));
  EXPECT_FALSE(can_claim("SORTWORK.00"));
  EXPECT_FALSE(can_claim("sortwork.00"));
  EXPECT_FALSE(can_claim("./SORTWORK.00"));
  const std::string absolute = std::filesystem::current_path().string() + "/SORTWORK.00";
  EXPECT_FALSE(can_claim(absolute.c_str()));
  EXPECT_TRUE(can_claim("SORTWORK.10"));
  EXPECT_TRUE(can_claim("B:SORTWORK.00"));  // another folder
  EXPECT_TRUE(can_claim("b/SORTWORK.10"));
  // A folder that does not exist is claimed by its path.
  EXPECT_TRUE(can_claim("missing/SORTWORK.00"));
  ASSERT_TRUE(holder.close(h));
  EXPECT_TRUE(can_claim("SORTWORK.00"));
}

TEST_F(Claim, AWaitingClaimGetsTheNameWhenItIsFree) {
  dos::posix_services holder;
  uint16_t h = 0;
  ASSERT_TRUE(holder.claim("SORTWORK.70", false, h));
  std::atomic<bool> released{false};
  std::atomic<bool> claimed_before_release{false};
  std::thread waiter([&] {
    dos::posix_services d;
    uint16_t w = 0;
    EXPECT_TRUE(d.claim("SORTWORK.70", true, w));
    claimed_before_release = !released.load();
    EXPECT_TRUE(d.close(w));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  released = true;
  ASSERT_TRUE(holder.close(h));
  waiter.join();
  EXPECT_FALSE(claimed_before_release.load());
}

TEST_F(Claim, AClaimDiesWithAKilledProcess) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dos::posix_services d;
    uint16_t h = 0;
    const char ok = d.claim("SORTWORK.00", false, h) ? 'y' : 'n';
    if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(ok, 'y');
  EXPECT_FALSE(can_claim("SORTWORK.00"));
  ::kill(child, SIGKILL);
  int wstatus = 0;
  ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
  EXPECT_TRUE(std::filesystem::exists("SORTWORK.00.LCK"));  // left by the killed holder
  EXPECT_TRUE(can_claim("SORTWORK.00"));
  EXPECT_FALSE(std::filesystem::exists("SORTWORK.00.LCK"));  // and gone with the next holder
}

// The claim is a lock on a file of the folder: given up, it leaves nothing
// there; a link or a folder at the lock file's name is never followed nor
// used, and the claim fails.
TEST_F(Claim, AClaimLeavesNothingAndNeverFollowsALink) {
  dos::posix_services d;
  uint16_t h = 0;
  ASSERT_TRUE(d.claim("SORTWORK.30", false, h));
  EXPECT_TRUE(std::filesystem::exists("SORTWORK.30.LCK"));
  ASSERT_TRUE(d.close(h));
  EXPECT_TRUE(std::filesystem::is_empty("."));
  std::filesystem::create_directory("outside");
  testing_support::write_file("outside/precious", "precious");
  std::filesystem::create_symlink("outside/precious", "SORTWORK.40.LCK");
  std::filesystem::create_directory("SORTWORK.50.LCK");
  EXPECT_FALSE(can_claim("SORTWORK.40"));
  EXPECT_FALSE(can_claim("SORTWORK.50"));
  EXPECT_EQ(testing_support::read_file("outside/precious"), "precious");
  EXPECT_TRUE(std::filesystem::is_symlink("SORTWORK.40.LCK"));
}

// Busy is told apart from a failure: a waiting caller can say it waits.
TEST_F(Claim, ABusyClaimSaysWouldBlock) {
  dos::posix_services holder;
  uint16_t h = 0;
  ASSERT_TRUE(holder.claim("SORTWORK.00", false, h));
  dos::posix_services d;
  uint16_t w = 0;
  EXPECT_FALSE(d.claim("SORTWORK.00", false, w));
  EXPECT_EQ(d.last_error(), EWOULDBLOCK);
  ASSERT_TRUE(holder.close(h));
}

TEST_F(Claim, AProgramStartedByTheHolderDoesNotKeepTheClaim) {
  dos::posix_services holder;
  uint16_t h = 0;
  ASSERT_TRUE(holder.claim("SORTWORK.00", false, h));
  pid_t child = 0;
  char sleep_program[] = "/bin/sleep";
  char seconds[] = "5";
  char* argv[] = {sleep_program, seconds, nullptr};
  ASSERT_EQ(::posix_spawn(&child, sleep_program, nullptr, nullptr, argv, environ), 0);
  ASSERT_TRUE(holder.close(h));
  EXPECT_TRUE(can_claim("SORTWORK.00"));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

}  // namespace
