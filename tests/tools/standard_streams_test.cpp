// The standard descriptors of sortrun and evaluate: started with 0, 1 or 2
// closed, neither program lets a file take their place (its files hold
// exactly the bytes of a normal run, and what would have gone to the
// closed descriptor goes nowhere); a write to standard output that fails
// is said on standard error and ends the program with exit code 1.
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/test_support.h"

namespace {

using testing_support::file_exists;
using testing_support::joined;
using testing_support::program;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::source_path;
using testing_support::write_file;

constexpr int kCompetitions[] = {3, 4, 7, 8, 9, 10, 17, 18, 21, 22};

// The redirections that close descriptors, one or all at once.
constexpr const char* kClosings[] = {">&-", "2>&-", "<&-", "<&- >&- 2>&-"};

std::set<std::string> names_here() {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) names.insert(e.path().filename().string());
  return names;
}

class StandardStreams : public testing_support::ScratchDir {};

// sortrun takes the pipes and devices named on its command line as they
// are: /dev/stdin and /dev/stdout on pipes, a process substitution, and a
// FIFO with its writer; nothing is left beside them.
TEST_F(StandardStreams, SortrunReadsAndWritesNamedPipesAndDevices) {
  ASSERT_EQ(::mkfifo("IN.FIFO", 0600), 0);
  const struct {
    const char* command;
    const char* out;
  } cases[] = {
      {"printf 'b\\r\\na\\r\\n' | SORTRUN /dev/stdin /dev/stdout 'S(1,1,C,A)' | cat",
       "a\r\nb\r\n\x1A"
       "records=2 status=0\n"},
      {"bash -c \"SORTRUN <(printf 'd\\r\\nc\\r\\n') /dev/stdout 'S(1,1,C,A)'\" | cat",
       "c\r\nd\r\n\x1A"
       "records=2 status=0\n"},
      {"(printf 'f\\r\\ne\\r\\n' >IN.FIFO &) ; SORTRUN IN.FIFO - 'S(1,1,C,A)' 2>/dev/null", "e\r\nf\r\n\x1A"},
      {"SORTRUN /dev/null /dev/null 'S(1,1,C,A)'", "records=0 status=0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::string command = c.command;
    const size_t at = command.find("SORTRUN");
    command.replace(at, 7, "timeout 60 " + program("sortrun"));
    int code = -1;
    EXPECT_EQ(run_command(command, &code), c.out);
    EXPECT_EQ(code, 0);
  }
  EXPECT_TRUE(testing_support::temporaries_left().empty());
}

TEST_F(StandardStreams, SortrunWithClosedDescriptorsWritesItsOutputAlone) {
  // A last line without its line end gives a warning on standard error;
  // without SORT the output is open while the input is read, so the
  // result line, the warning and the output all meet during the run.
  std::string lines;
  for (int i = 0; i < 2000; ++i) lines += joined("line ", 2000 - i, "\r\n");
  write_file("IN.TXT", lines + "no end");
  for (const char* control : {"", "S(1,9,C,A)"}) {
    SCOPED_TRACE(control);
    int code = -1;
    run_command(joined(program("sortrun"), " IN.TXT OUT.TXT '", control, "' >out.txt 2>err.txt"), &code);
    ASSERT_EQ(code, 0);
    ASSERT_NE(read_file("err.txt"), "");
    const std::string normal = read_file("OUT.TXT");
    const std::set<std::string> files = names_here();
    for (const char* closing : kClosings) {
      SCOPED_TRACE(closing);
      std::filesystem::remove("OUT.TXT");
      run_command(joined("sh -c \"", program("sortrun"), " IN.TXT OUT.TXT '", control, "' ", closing,
                         "\" 2>/dev/null"),
                  &code);
      EXPECT_EQ(code, 0);
      EXPECT_EQ(read_file("OUT.TXT"), normal);
      EXPECT_EQ(names_here(), files);
    }
  }
  // Standard output closed: "-" goes nowhere, and the run succeeds.
  int code = -1;
  run_command(joined("sh -c \"", program("sortrun"), " IN.TXT - 'S(1,9,C,A)' >&- 2>err.txt\""), &code);
  EXPECT_EQ(code, 0);
  // Standard input closed: "-" is an empty input.
  const std::string out = run_command(joined("sh -c \"", program("sortrun"), " - OUT.TXT <&- 2>&1\""), &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, "records=0 status=0\n");
}

TEST_F(StandardStreams, EvaluateWithClosedDescriptorsWritesBestTxtAlone) {
  for (const int n : kCompetitions) {
    const std::string name = joined("WKN", n, ".dbf");
    std::filesystem::copy_file(source_path("examples/season/" + name), name);
  }
  const std::string golden = read_file(source_path("tests/app/golden/best.txt"));
  ASSERT_FALSE(golden.empty());
  int code = -1;
  run_command(program("evaluate") + " >/dev/null 2>&1", &code);
  ASSERT_EQ(code, 0);
  const std::set<std::string> files = names_here();
  for (const char* closing : kClosings) {
    SCOPED_TRACE(closing);
    std::filesystem::remove("best.txt");
    run_command(joined("sh -c \"", program("evaluate"), " ", closing, "\""), &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read_file("best.txt"), golden);
    EXPECT_EQ(names_here(), files);
  }
}

TEST_F(StandardStreams, AFailedWriteToStandardOutputIsSaidAndExitsOne) {
  if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  for (const int n : kCompetitions) {
    const std::string name = joined("WKN", n, ".dbf");
    std::filesystem::copy_file(source_path("examples/season/" + name), name);
  }
  write_file("IN.TXT", "b\r\na\r\n");
  const struct {
    std::string command;
    std::string said;
  } cases[] = {
      {program("sortrun") + " IN.TXT OUT.TXT 'S(1,1,C,A)'",
       "sortrun: writing to standard output failed: No space left on device\n"},
      {program("sortrun") + " IN.TXT - 'S(1,1,C,A)'", "sortrun: -: No space left on device\n"},
      {program("sortrun") + " --help",
       "sortrun: writing to standard output failed: No space left on device\n"},
      {program("evaluate"), "evaluate: writing to standard output failed"},
      {program("evaluate") + " --version",
       "evaluate: writing to standard output failed: No space left on device\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    int code = -1;
    run_command(c.command + " >/dev/full 2>err.txt", &code);
    EXPECT_EQ(code, 1);
    const std::string err = read_file("err.txt");
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
  }
  // The ranking was written all the same.
  EXPECT_EQ(read_file("best.txt"), read_file(source_path("tests/app/golden/best.txt")));
}

}  // namespace
