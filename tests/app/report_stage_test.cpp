// What becomes of the reports and of the evaluation's own outputs when
// they cannot take the new ranking: the reports follow best.txt (kept
// byte for byte when best.txt keeps its old ranking), and a file the user
// may not write is refused as a shell's redirection refuses it, named
// with the reason.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/faulty_dos.h"
#include "tests/app/season_fixture.h"

namespace {

using app_testing::golden;
using app_testing::program_result;
using app_testing::split;
using testing_support::file_exists;
using testing_support::program;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::write_file;

const std::vector<std::string> kReportOptions = {"--html", "--csv", "--xlsx", "--csv-excel"};
const std::vector<std::string> kReportFiles = {"r.html", "r.csv", "r.xlsx", "excel.csv"};

std::string all_reports() {
  std::string args;
  for (size_t i = 0; i < kReportOptions.size(); ++i) args += " " + kReportOptions[i] + " " + kReportFiles[i];
  return args;
}

// The last line of a text that ends in a line end.
std::string last_line(const std::string& text) {
  const std::vector<std::string> lines = split(text);
  return lines.size() >= 2 ? lines[lines.size() - 2] : "";
}

class ReportStage : public app_testing::SeasonDir {};

TEST_F(ReportStage, WhenBothSecondRunsFailEveryReportKeepsItsBytes) {
  // Folders at the sorted files: neither second run can write its output.
  std::filesystem::create_directory("sorted.w");
  std::filesystem::create_directory("sorted.m");
  write_file("best.txt", "an earlier ranking\r\n");
  for (const std::string& name : kReportFiles) write_file(name, "the earlier " + name + "\r\n");
  const program_result r = evaluate(all_reports());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(read_file("best.txt"), "an earlier ranking\r\n");
  for (const std::string& name : kReportFiles) {
    EXPECT_EQ(read_file(name), "the earlier " + name + "\r\n") << name;
    EXPECT_NE(r.err.find("evaluate: " + name + " is left as it was: best.txt did not take a new ranking\n"),
              std::string::npos)
        << r.err;
  }
  // Each failed run with its reason; last, what became of best.txt.
  for (const char* sorted : {"sorted.w", "sorted.m"})
    EXPECT_NE(r.err.find(std::string("evaluate: the second run of ") + sorted + " failed: " + sorted +
                         ": Is a directory (status 210"),
              std::string::npos)
        << r.err;
  EXPECT_EQ(
      last_line(r.err),
      "evaluate: best.txt is the old one, not this evaluation's ranking; not written, left as they were: "
      "r.html, r.csv, r.xlsx, excel.csv");
  EXPECT_TRUE(testing_support::temporaries_left().empty());
}

TEST_F(ReportStage, AReportThatCannotBeWrittenIsNamedWithTheReasonAndTheOthersAreWritten) {
  for (size_t failing = 0; failing < kReportFiles.size(); ++failing) {
    const std::string& name = kReportFiles[failing];
    SCOPED_TRACE(name);
    for (const std::string& file : kReportFiles) write_file(file, "old");
    dos::faulty_services services;
    services.fail_nth(dos::service_call::create_temporary, 1, name);
    std::vector<const char*> args;
    for (size_t i = 0; i < kReportOptions.size(); ++i) {
      args.push_back(kReportOptions[i].c_str());
      args.push_back(kReportFiles[i].c_str());
    }
    const program_result r = evaluate_on(services, args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "evaluate: " + name +
                         " could not be written (Input/output error); it is left as it was\n" +
                         "evaluate: best.txt is new; not written, left as they were: " + name + "\n");
    EXPECT_EQ(read_file("best.txt"), golden("best.txt"));
    for (const std::string& file : kReportFiles) {
      if (file == name) EXPECT_EQ(read_file(file), "old");
      else EXPECT_NE(read_file(file), "old") << file;
    }
  }
}

class ReadOnlyOutputs : public app_testing::SeasonDir {
 protected:
  // The command prefix that runs evaluate as a user who is not root
  // (setpriv when the tests run as root); false when there is none.
  bool as_ordinary_user(std::string& prefix) {
    if (::geteuid() != 0) return true;
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    int code = -1;
    run_command(prefix + program("evaluate") + " --version >/dev/null 2>&1", &code);
    if (code != 0) return false;
    ::chmod(".", 0777);  // the user writes here, the files are its own
    return true;
  }

  // A file of the user's own (when run through setpriv) that it may not write.
  void read_only(const std::string& name, bool own) {
    write_file(name, "read only\r\n");
    ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
    if (own) {
      ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
    }
  }
};

TEST_F(ReadOnlyOutputs, AFileTheUserMayNotWriteIsRefusedAndNamed) {
  std::string prefix;
  if (!as_ordinary_user(prefix)) GTEST_SKIP() << "no way to run as a user who is not root";
  const struct {
    const char* file;
    const char* args;
    const char* message;  // a line of standard error
  } cases[] = {
      {"S3.t", "",
       "evaluate: competition 3: S3.t: the output file exists and may not be written (Permission denied) "
       "(status 210: the output file or a work file could not be created)"},
      {"best.txt", " --csv r.csv",
       "evaluate: best.txt is left as it was: it could not be written (Permission denied)"},
      {"r.html", " --html r.html",
       "evaluate: r.html could not be written (Permission denied); it is left as it was"},
      {"r.csv", " --csv r.csv",
       "evaluate: r.csv could not be written (Permission denied); it is left as it was"},
      {"r.xlsx", " --xlsx r.xlsx",
       "evaluate: r.xlsx could not be written (Permission denied); it is left as it was"},
      {"e.csv", " --csv-excel e.csv",
       "evaluate: e.csv could not be written (Permission denied); it is left as it was"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    for (const auto& e : std::filesystem::directory_iterator("."))
      if (e.path().filename().string().rfind("WKN", 0) != 0) std::filesystem::remove_all(e.path());
    read_only(c.file, !prefix.empty());
    int code = -1;
    const std::string out = run_command(prefix + program("evaluate") + c.args + " 2>stderr.txt", &code);
    const std::string err = read_file("stderr.txt");
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find(std::string(c.message) + "\n"), std::string::npos) << err;
    EXPECT_EQ(read_file(c.file), "read only\r\n");
    if (std::string(c.file) == "best.txt") {
      EXPECT_NE(out.find("Cannot open best.txt file"), std::string::npos);
      EXPECT_FALSE(file_exists("r.csv")) << "a report follows best.txt";
    }
  }
}

TEST_F(ReadOnlyOutputs, RootWritesAReadOnlyFileAsItsShellWouldAndKeepsItsMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may write a file of mode 0444";
  for (const char* name : {"best.txt", "r.html"}) {
    write_file(name, "old\r\n");
    ASSERT_EQ(::chmod(name, 0444), 0);
  }
  const program_result r = evaluate("--html r.html");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file("best.txt"), golden("best.txt"));
  EXPECT_NE(read_file("r.html"), "old\r\n");
  for (const char* name : {"best.txt", "r.html"}) {
    struct stat sb;
    ASSERT_EQ(::stat(name, &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0444u) << name;
  }
}

}  // namespace
