// The files of an evaluation are always whole: stopped at any moment (by
// SIGKILL or SIGINT), an evaluation leaves every file it writes (S<n>.t,
// sorted.w, sorted.m, best.txt, the HTML page, the CSV table) as the
// evaluation before it left it or as its own complete run writes it; two
// evaluations started at once in one folder run one after the other, each
// as it would alone.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/folder_lock.h"
#include "tests/app/app_helpers.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::child_process;
using testing_support::file_exists;
using testing_support::joined;
using testing_support::program;
using testing_support::read_file;
using testing_support::run_command;

constexpr int kCompetitions[] = {3, 4, 7, 8, 9, 10, 17, 18, 21, 22};
// Large enough that an evaluation takes a while, small enough for many.
constexpr int kScale = 40;

std::vector<std::string> written_files() {
  std::vector<std::string> names = {"best.txt", "a.html", "a.csv", "sorted.w", "sorted.m"};
  for (const int n : kCompetitions) names.push_back(joined("S", n, ".t"));
  return names;
}

using snapshot = std::map<std::string, std::string>;

snapshot files_in(const std::string& folder, const std::vector<std::string>& names) {
  snapshot s;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    if (file_exists(path)) s[name] = read_file(path);
  }
  return s;
}

// A season made by make_season in folder (created), evaluated there with
// the arguments; the command's exit code.
int evaluated_season(const std::string& folder, int seed, const std::string& arguments) {
  std::filesystem::create_directory(folder);
  int code = -1;
  run_command(joined("cd ", folder, " && ", program("make_season"), " --seed ", seed, " --scale ", kScale,
                     " . >/dev/null && ", program("evaluate"), " ", arguments, " >console.txt 2>notes.txt"),
              &code);
  return code;
}

// The current folder emptied but for the reference folders.
void empty_current_folder(const std::vector<std::string>& keep) {
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    if (std::find(keep.begin(), keep.end(), name) == keep.end()) std::filesystem::remove_all(e.path());
  }
}

void copy_files(const std::string& from, const std::vector<std::string>& names) {
  for (const std::string& name : names)
    if (file_exists(from + "/" + name))
      std::filesystem::copy_file(from + "/" + name, name, std::filesystem::copy_options::overwrite_existing);
}

std::vector<std::string> competition_files() {
  std::vector<std::string> names;
  for (const int n : kCompetitions) names.push_back(joined("WKN", n, ".dbf"));
  return names;
}

class EvaluationFiles : public testing_support::ScratchDir {};

TEST_F(EvaluationFiles, AStoppedEvaluationLeavesEveryFileOldOrComplete) {
  const std::string arguments = "3 --html a.html --csv a.csv";
  // The evaluation before: another season, evaluated completely. After:
  // the new season's complete evaluation.
  ASSERT_EQ(evaluated_season("before", 1, arguments), 0);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(evaluated_season("after", 2, arguments), 0);
  const auto whole_run =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  const snapshot before = files_in("before", written_files());
  const snapshot after = files_in("after", written_files());
  ASSERT_EQ(before.size(), written_files().size());
  ASSERT_EQ(after.size(), written_files().size());
  for (const std::string& name : written_files()) ASSERT_NE(before.at(name), after.at(name)) << name;

  std::mt19937 random(std::random_device{}());
  // Any moment, or one in the second half, where the ranking and the
  // reports are written.
  std::uniform_int_distribution<long> moment(0, static_cast<long>(whole_run.count()));
  std::uniform_int_distribution<long> late(static_cast<long>(whole_run.count()) / 2,
                                           static_cast<long>(whole_run.count()));
  int stopped_in_the_middle = 0;
  const int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    const int sig = round % 2 == 0 ? SIGKILL : SIGINT;
    const long at = round % 4 < 2 ? moment(random) : late(random);
    SCOPED_TRACE(joined(sig == SIGKILL ? "SIGKILL" : "SIGINT", " after ", at, " us"));
    empty_current_folder({"before", "after"});
    copy_files("before", written_files());
    copy_files("after", competition_files());
    child_process run({program("evaluate"), "3", "--html", "a.html", "--csv", "a.csv"}, {}, "out.txt",
                      "err.txt");
    ASSERT_TRUE(run.started());
    ::usleep(static_cast<useconds_t>(at));
    run.signal(sig);
    const int code = run.wait();
    if (code == 128 + sig) ++stopped_in_the_middle;
    else EXPECT_EQ(code, 0);
    const snapshot now = files_in(".", written_files());
    EXPECT_EQ(now.size(), written_files().size());
    for (const auto& [name, bytes] : now)
      EXPECT_TRUE(bytes == before.at(name) || bytes == after.at(name))
          << name << " is neither the earlier nor the new one (" << bytes.size() << " bytes)";
    // SIGINT leaves no file of the run behind (SIGKILL leaves no one the
    // chance).
    if (sig == SIGINT) {
      EXPECT_TRUE(testing_support::temporaries_left().empty());
      EXPECT_TRUE(testing_support::work_files_left().empty());
    }
    if (HasFailure()) return;
  }
  EXPECT_GT(stopped_in_the_middle, 0);
}

// Holds the lock of the current folder as an evaluation would.
class held_folder {
 public:
  held_folder() : fd_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) { ::flock(fd_, LOCK_EX); }
  ~held_folder() { release(); }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

TEST_F(EvaluationFiles, TwoEvaluationsAtOnceRunOneAfterTheOther) {
  // The references: each evaluation alone.
  const std::string three = "3 --html a.html --csv a.csv";
  const std::string forty = "40 --html b.html --csv b.csv";
  ASSERT_EQ(evaluated_season("three", 5, three), 0);
  ASSERT_EQ(evaluated_season("forty", 5, forty), 0);
  const std::vector<std::string> names = {"best.txt", "a.html",      "a.csv",    "b.html",
                                          "b.csv",    "sorted.w",    "sorted.m", "S3.t",
                                          "S4.t",     "console.txt", "notes.txt"};
  const snapshot alone_three = files_in("three", names);
  const snapshot alone_forty = files_in("forty", names);
  ASSERT_NE(alone_three.at("best.txt"), alone_forty.at("best.txt"));
  const std::string waiting = "evaluate: another evaluation is running in this folder; waiting\n";

  std::filesystem::create_directory("both");
  std::filesystem::current_path("both");
  copy_files("../three", competition_files());
  {
    // Both start while the folder is held, so both wait; then they run.
    held_folder hold;
    child_process first({program("evaluate"), "3", "--html", "a.html", "--csv", "a.csv"}, {}, "out3.txt",
                        "err3.txt");
    child_process second({program("evaluate"), "40", "--html", "b.html", "--csv", "b.csv"}, {}, "out40.txt",
                         "err40.txt");
    ASSERT_TRUE(testing_support::wait_until(
        [] { return read_file("err3.txt").find("waiting") != std::string::npos; }, 20000));
    ASSERT_TRUE(testing_support::wait_until(
        [] { return read_file("err40.txt").find("waiting") != std::string::npos; }, 20000));
    EXPECT_FALSE(file_exists("S3.t"));
    hold.release();
    EXPECT_EQ(first.wait(), 0);
    EXPECT_EQ(second.wait(), 0);
  }
  // Each said once that it waits, then ran as it runs alone.
  EXPECT_EQ(read_file("err3.txt"), waiting + alone_three.at("notes.txt"));
  EXPECT_EQ(read_file("err40.txt"), waiting + alone_forty.at("notes.txt"));
  EXPECT_EQ(read_file("out3.txt"), alone_three.at("console.txt"));
  EXPECT_EQ(read_file("out40.txt"), alone_forty.at("console.txt"));
  const snapshot both = files_in(".", names);
  for (const char* name : {"a.html", "a.csv"}) EXPECT_EQ(both.at(name), alone_three.at(name)) << name;
  for (const char* name : {"b.html", "b.csv"}) EXPECT_EQ(both.at(name), alone_forty.at(name)) << name;
  for (const char* name : {"sorted.w", "sorted.m", "S3.t", "S4.t"})
    EXPECT_EQ(both.at(name), alone_three.at(name)) << name;
  // best.txt is the one of the evaluation that ran last, whole.
  const bool forty_last =
      std::filesystem::last_write_time("b.html") > std::filesystem::last_write_time("a.html");
  EXPECT_EQ(both.at("best.txt"), (forty_last ? alone_forty : alone_three).at("best.txt"));
  std::filesystem::current_path("..");
}

TEST_F(EvaluationFiles, AFolderThatCannotBeLockedIsSaidAndTheEvaluationGoesOn) {
  app_testing::captured_stream notes;
  const evaluation::folder_lock lock("no-such-folder", notes.get());
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(notes.text(),
            "evaluate: no-such-folder: the folder cannot be locked against another evaluation (No such file "
            "or directory); going on without\n");
  app_testing::captured_stream quiet;
  const evaluation::folder_lock here(".", quiet.get());
  EXPECT_TRUE(here.held());
  EXPECT_EQ(quiet.text(), "");
}

}  // namespace
