// The workbook's way into its file (--xlsx). The spreadsheet library opens
// its output by a path of its own, so that path must be one no other
// process can put anything at: another user who may write the folder
// cannot make the evaluation write the workbook through a link into a
// file of its choice, and an evaluation killed while it writes the
// workbook leaves nothing that the next one does not clear away.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "tests/support/test_support.h"

namespace {

using testing_support::child_process;
using testing_support::file_exists;
using testing_support::joined;
using testing_support::program;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::write_file;

// A season made by make_season here, large enough that its workbook takes
// a while to write.
void make_season() {
  int code = -1;
  run_command(program("make_season") + " --scale 40 . >/dev/null", &code);
  ASSERT_EQ(code, 0);
}

std::set<std::string> names_here() {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) names.insert(e.path().filename().string());
  return names;
}

class WorkbookFile : public testing_support::ScratchDir {};

TEST_F(WorkbookFile, AnotherUserCannotSwapTheWorkbooksPathForALink) {
  if (::geteuid() != 0) GTEST_SKIP() << "the neighbour is played by user 65534, which needs root to start";
  const std::string as_neighbour = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  int code = -1;
  run_command(as_neighbour + "/usr/bin/python3 -c 'pass' >/dev/null 2>&1", &code);
  if (code != 0) GTEST_SKIP() << "setpriv or python3 cannot run as user 65534 here";
  // A folder that everyone may write, without the sticky bit, and a file
  // of root's own outside it.
  std::filesystem::create_directory("shared");
  std::filesystem::create_directory("outside");
  write_file("outside/secret", "root's own bytes\n");
  ASSERT_EQ(::chmod("outside/secret", 0600), 0);
  ASSERT_EQ(::chmod("shared", 0777), 0);
  ASSERT_EQ(::chmod(".", 0755), 0);
  ASSERT_EQ(::chdir("shared"), 0);
  make_season();
  const std::string secret = std::filesystem::absolute("../outside/secret").string();
  // The neighbour replaces every new name beside the workbook with a link
  // to the outside file, as fast as it can, until it is told to stop. It
  // spares the name under which the services put every output in place
  // (r.xlsx.<random>.tmp, linked and renamed at once), which all outputs
  // share and which is not the workbook's own.
  write_file("../neighbour.py",
             "import os, re, sys\n"
             "secret = sys.argv[1]\n"
             "commit = re.compile(r'^r\\.xlsx\\.[0-9a-z]+\\.tmp$')\n"
             "while not os.path.exists('../stop'):\n"
             "    for name in os.listdir('.'):\n"
             "        if name.startswith('r.xlsx') and name != 'r.xlsx' and not commit.match(name):\n"
             "            try:\n"
             "                os.unlink(name)\n"
             "                os.symlink(secret, name)\n"
             "            except OSError:\n"
             "                pass\n");
  child_process neighbour({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                           "/usr/bin/python3", "../neighbour.py", secret},
                          {}, "../neighbour.out", "../neighbour.err");
  ASSERT_TRUE(neighbour.started());
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(joined("round ", round));
    const std::string out =
        run_command(program("evaluate") + " --xlsx r.xlsx 2>../evaluate.err >/dev/null", &code);
    EXPECT_EQ(code, 0) << read_file("../evaluate.err");
    EXPECT_EQ(read_file("r.xlsx").substr(0, 2), "PK");
  }
  write_file("../stop", "");
  neighbour.wait();
  EXPECT_EQ(read_file(secret), "root's own bytes\n");
  ASSERT_EQ(::chdir(".."), 0);
}

TEST_F(WorkbookFile, AnEvaluationKilledAtAnyMomentLeavesNothingAfterTheNextOne) {
  make_season();
  const std::set<std::string> season = names_here();
  const auto start = std::chrono::steady_clock::now();
  int code = -1;
  run_command(program("evaluate") + " --xlsx r.xlsx >/dev/null 2>&1", &code);
  ASSERT_EQ(code, 0);
  const long whole_run = static_cast<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
          .count());
  std::set<std::string> expected = names_here();
  expected.insert({"out.txt", "err.txt"});

  std::mt19937 random(std::random_device{}());
  // Any moment, or one in the last third, where the workbook is written.
  std::uniform_int_distribution<long> moment(0, whole_run);
  std::uniform_int_distribution<long> late(whole_run * 2 / 3, whole_run);
  int killed = 0;
  for (int round = 0; round < 24; ++round) {
    const long at = round % 2 == 0 ? moment(random) : late(random);
    child_process run({program("evaluate"), "--xlsx", "r.xlsx"}, {}, "out.txt", "err.txt");
    ASSERT_TRUE(run.started());
    ::usleep(static_cast<useconds_t>(at));
    run.signal(SIGKILL);
    killed += run.wait() == 128 + SIGKILL;
  }
  EXPECT_GT(killed, 0);
  // The next evaluation clears away what the killed ones left.
  child_process normal({program("evaluate"), "--xlsx", "r.xlsx"}, {}, "out.txt", "err.txt");
  ASSERT_TRUE(normal.started());
  EXPECT_EQ(normal.wait(), 0) << read_file("err.txt");
  const std::set<std::string> left = names_here();
  std::vector<std::string> extra;
  std::set_difference(left.begin(), left.end(), expected.begin(), expected.end(), std::back_inserter(extra));
  EXPECT_TRUE(extra.empty()) << "left behind: " << testing::PrintToString(extra);
  EXPECT_TRUE(std::includes(left.begin(), left.end(), season.begin(), season.end()));
}

}  // namespace
