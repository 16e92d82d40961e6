// The commit of a temporary in a folder that others may write: the name a
// temporary has before its rename lies in a folder of the runner's own
// that nobody else may enter, so no swap of a name in the shared folder
// can put a link in the target's place; a writer stopped or killed right
// before that rename leaves nothing that the next run in the folder does
// not remove, and a live one is left alone.
//
// The writer is a child process that stops itself (a hook of test builds)
// once its temporary is named and about to be renamed over the target.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix_dos.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::file_exists;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::stopped;
using testing_support::temporaries_left;
using testing_support::wait_until;
using testing_support::write_file;

// A child that writes "new" into a temporary for `name` and commits it,
// stopping itself right before the rename; it ends with 0 when the commit
// succeeded. Killed with the test, however that ends.
class stopped_writer {
 public:
  stopped_writer(const std::string& name, bool unnamed) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("SORTRUN_TEST_STOP_BEFORE_RENAME", "1", 1);
      dos::posix_services d;
      d.use_unnamed_temporaries(unnamed);
      uint16_t h = 0, written = 0;
      bool closed = false;
      const bool ok = d.create_temporary(name.c_str(), h) && d.write(h, "new", 3, written) && written == 3 &&
                      d.commit_temporary(h, closed);
      ::_exit(ok ? 0 : 1);
    }
    if (pid_ > 0 && !wait_until([&] { return stopped(pid_); }, 20000)) kill();
  }
  ~stopped_writer() { kill(); }
  stopped_writer(const stopped_writer&) = delete;
  stopped_writer& operator=(const stopped_writer&) = delete;

  // Stopped before its rename.
  bool ready() const { return pid_ > 0; }
  // Lets it go on; its exit code, or 128 + its signal.
  int resume() {
    ::kill(pid_, SIGCONT);
    return reap();
  }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    reap();
  }

 private:
  int reap() {
    int status = 0;
    const bool reaped = ::waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    if (!reaped) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  pid_t pid_ = -1;
};

// A commit as a later run in the folder makes it.
void commit_other(const std::string& name, bool unnamed) {
  dos::posix_services d;
  d.use_unnamed_temporaries(unnamed);
  uint16_t h = 0, written = 0;
  ASSERT_TRUE(d.create_temporary(name.c_str(), h));
  ASSERT_TRUE(d.write(h, "other", 5, written));
  bool closed = false;
  ASSERT_TRUE(d.commit_temporary(h, closed));
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  return names;
}

struct commit_case {
  const char* what;
  bool unnamed;   // the file system has unnamed files
  bool existing;  // the target is there before (an unnamed temporary is then renamed over it)
};
// An unnamed temporary without a target is linked under the target's own
// name at once, which fails rather than follow or replace what is there:
// it has no rename to race with.
const commit_case kCommits[] = {
    {"unnamed, replacing", true, true},
    {"named, replacing", false, true},
    {"named, new", false, false},
};

class TemporaryCommit : public testing_support::ScratchDir {};

// Stopped right before the rename, the writer's temporary is seen in the
// shared folder only as its private folder; a neighbour who may write the
// folder then swaps every name there (the target too) for a link to a
// file or folder outside. The rename still puts the writer's own file in
// the target's place, and nothing outside is touched.
TEST_F(TemporaryCommit, NoSwapOfANameInTheFolderMakesTheTargetALink) {
  for (const commit_case& c : kCommits) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories("shared");
    std::filesystem::create_directories("outside");
    write_file("outside/victim", "not to be touched");
    if (c.existing) write_file("shared/OUT.TXT", "old");
    stopped_writer writer("shared/OUT.TXT", c.unnamed);
    ASSERT_TRUE(writer.ready());
    const std::vector<std::string> seen = temporaries_left("shared");
    EXPECT_EQ(seen.size(), 1u);
    struct stat sb;
    for (const std::string& name : seen) {
      ASSERT_EQ(::lstat(("shared/" + name).c_str(), &sb), 0);
      EXPECT_TRUE(S_ISDIR(sb.st_mode)) << name;
      EXPECT_EQ(sb.st_mode & 0777, 0700u) << name;
      EXPECT_EQ(sb.st_uid, ::geteuid()) << name;
    }
    for (const std::string& name : names_in("shared")) {
      const std::string path = "shared/" + name;
      ASSERT_EQ(::lstat(path.c_str(), &sb), 0);
      ASSERT_EQ(::rename(path.c_str(), (path + ".moved").c_str()), 0) << name;
      ASSERT_EQ(::symlink(S_ISDIR(sb.st_mode) ? "../outside" : "../outside/victim", path.c_str()), 0) << name;
    }
    if (!c.existing) {
      ASSERT_EQ(::symlink("../outside/victim", "shared/OUT.TXT"), 0);
    }
    EXPECT_EQ(writer.resume(), 0);
    ASSERT_EQ(::lstat("shared/OUT.TXT", &sb), 0);
    EXPECT_TRUE(S_ISREG(sb.st_mode)) << "the target became a link";
    EXPECT_EQ(read_file("shared/OUT.TXT"), "new");
    EXPECT_EQ(read_file("outside/victim"), "not to be touched");
    EXPECT_EQ(names_in("outside"), std::vector<std::string>{"victim"});
    std::filesystem::remove_all("shared");
    std::filesystem::remove_all("outside");
  }
}

// The private folder is the runner's alone: another user who may write
// the shared folder (user 65534, a folder of mode 0777 without the sticky
// bit) can neither look into it nor put a name there.
TEST_F(TemporaryCommit, AnotherUserCannotEnterThePrivateFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "the neighbour is played by user 65534, which needs root to start";
  const std::string as_neighbour = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  int code = -1;
  run_command(as_neighbour + "true >/dev/null 2>&1", &code);
  if (code != 0) GTEST_SKIP() << "setpriv cannot run as user 65534 here";
  ASSERT_EQ(::chmod(".", 0755), 0);
  std::filesystem::create_directory("shared");
  ASSERT_EQ(::chmod("shared", 0777), 0);
  write_file("outside", "not to be touched");
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    write_file("shared/OUT.TXT", "old");
    stopped_writer writer("shared/OUT.TXT", unnamed);
    ASSERT_TRUE(writer.ready());
    const std::vector<std::string> seen = temporaries_left("shared");
    ASSERT_EQ(seen.size(), 1u);
    const std::string inside = "shared/" + seen[0];
    // Each attempt exits 0 only if the neighbour got in.
    for (const std::string& attempt :
         {"ls " + inside, "ln -s $PWD/outside " + inside + "/x", "touch " + inside + "/x",
          "sh -c 'for f in " + inside + "/*; do ln -sf $PWD/outside \"$f\"; done; ls " + inside +
              "/* >/dev/null'"}) {
      run_command(as_neighbour + attempt + " >/dev/null 2>&1", &code);
      EXPECT_NE(code, 0) << attempt;
    }
    EXPECT_EQ(writer.resume(), 0);
    EXPECT_EQ(read_file("shared/OUT.TXT"), "new");
    EXPECT_TRUE(temporaries_left("shared").empty());
  }
  EXPECT_EQ(read_file("outside"), "not to be touched");
}

// A writer stopped right before its rename is alive: a later run in the
// folder leaves its temporary alone, and the writer's commit goes
// through. Killed there (SIGKILL: nothing of it can clean up), it leaves
// its complete temporary in its private folder, which the next run in the
// folder removes, whatever that run's output; the target stays as it was.
TEST_F(TemporaryCommit, AWriterKilledBeforeTheRenameLeavesNothingAfterTheNextRun) {
  for (const commit_case& c : kCommits) {
    for (const bool killed : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (killed ? ", killed" : ", alive"));
      if (c.existing) write_file("OUT.TXT", "old");
      stopped_writer writer("OUT.TXT", c.unnamed);
      ASSERT_TRUE(writer.ready());
      ASSERT_EQ(temporaries_left().size(), 1u);
      if (killed) writer.kill();
      for (const bool later_unnamed : {true, false})
        commit_other(later_unnamed ? "A.TXT" : "B.TXT", later_unnamed);
      EXPECT_EQ(read_file("A.TXT"), "other");
      EXPECT_EQ(read_file("B.TXT"), "other");
      if (killed) {
        EXPECT_TRUE(temporaries_left().empty());
        if (c.existing) {
          EXPECT_EQ(read_file("OUT.TXT"), "old");
        } else {
          EXPECT_FALSE(file_exists("OUT.TXT"));
        }
      } else {
        EXPECT_EQ(temporaries_left().size(), 1u);  // the live writer's
        EXPECT_EQ(writer.resume(), 0);
        EXPECT_EQ(read_file("OUT.TXT"), "new");
        EXPECT_TRUE(temporaries_left().empty());
      }
      for (const char* name : {"OUT.TXT", "A.TXT", "B.TXT"}) std::filesystem::remove(name);
    }
  }
}

}  // namespace
