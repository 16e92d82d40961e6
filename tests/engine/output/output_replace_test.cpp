// The output file appears only when it is complete: written beside it as
// a temporary file and renamed over it after the last byte, the trailer
// and the count. A run that fails on the way leaves the output file as it
// was and no temporary file behind.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "engine/core/run_options.h"
#include "engine/core/status_codes.h"
#include "platform/faulty_dos.h"
#include "platform/posix_dos.h"
#include "tests/support/test_support.h"

namespace {

using dos::service_call;
using testing_support::file_exists;
using testing_support::read_file;
using testing_support::sort_run;
using testing_support::temporaries_left;
using testing_support::write_file;

std::string text_lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += std::to_string(100000 + (i * 7919) % 100000) + std::string(72, '-') + "\r\n";
  return s;
}

struct replace_fault {
  const char* name;
  const char* control;
  int lines;  // of IN; 2,000 need work files (or many passes) in 600 paragraphs
  std::function<void(dos::faulty_services&)> arrange;
  uint16_t status;
};

void PrintTo(const replace_fault& c, std::ostream* os) { *os << c.name; }

class OutputReplace : public testing_support::ScratchDir,
                      public ::testing::WithParamInterface<replace_fault> {};

TEST_P(OutputReplace, AFailedRunLeavesTheOutputFileAsItWas) {
  const replace_fault& c = GetParam();
  write_file("IN", text_lines(c.lines));
  write_file("OUT", "the output of an earlier run");
  dos::faulty_services services(600);
  c.arrange(services);
  const auto r = sort_run("IN", "OUT", c.control, &services);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(read_file("OUT"), "the output of an earlier run");
  EXPECT_EQ(read_file("IN"), text_lines(c.lines));
  EXPECT_TRUE(temporaries_left().empty());
  EXPECT_EQ(services.open_handles(), 0);
  EXPECT_EQ(services.scratch_tickets(), 0);
}

constexpr const char* kSort = "S(1,6,C,A)";
constexpr const char* kCopy = "";

INSTANTIATE_TEST_SUITE_P(
    Steps, OutputReplace,
    ::testing::Values(
        replace_fault{"TemporaryNotCreated", kSort, 20,
                      [](dos::faulty_services& d) { d.fail_nth(service_call::create_temporary, 1); },
                      engine::status::kCreateDestination},
        replace_fault{"TemporaryNotCommitted", kSort, 20,
                      [](dos::faulty_services& d) { d.fail_nth(service_call::commit_temporary, 1); },
                      engine::status::kReplaceOutput},
        replace_fault{"RecordsNotWritten", kSort, 20,
                      [](dos::faulty_services& d) { d.fail_nth(service_call::write, 1); },
                      engine::status::kWriteOutput},
        replace_fault{"TrailerNotWritten", kSort, 20,
                      [](dos::faulty_services& d) { d.fail_nth(service_call::write, 3); },
                      engine::status::kWriteTrailer},
        replace_fault{"NotClosed", kSort, 20,
                      [](dos::faulty_services& d) { d.fail_nth(service_call::close, 2); },
                      engine::status::kCloseDestination},
        replace_fault{"NotRenamed", kSort, 20,
                      [](dos::faulty_services& d) { d.fail_nth(service_call::replace, 1); },
                      engine::status::kReplaceOutput},
        replace_fault{"CopyFailsInALaterPass", kCopy, 2000,
                      [](dos::faulty_services& d) { d.fail_nth(service_call::read, 20); },
                      engine::status::kReadInput},
        replace_fault{"MergedOutputNotCreated", kSort, 2000,
                      [](dos::faulty_services& d) { d.fail_nth(service_call::create_temporary, 1); },
                      engine::status::kCreateDestination},
        replace_fault{"MergedOutputNotRenamed", kSort, 2000,
                      [](dos::faulty_services& d) { d.fail_nth(service_call::replace, 1); },
                      engine::status::kReplaceOutput}),
    [](const ::testing::TestParamInfo<replace_fault>& param) { return std::string(param.param.name); });

class OutputReplaceRuns : public testing_support::ScratchDir {};

// A plain sort onto its own input, with work files: the input is read
// into the work files, and the merge writes the temporary file; until the
// rename the input is whole, whatever fails.
TEST_F(OutputReplaceRuns, APlainSortOntoItsOwnInputKeepsItWholeUntilTheRename) {
  const std::string input = text_lines(2000);
  int writes = 0;
  {
    write_file("COPY", input);
    dos::faulty_services services(600);
    ASSERT_EQ(sort_run("COPY", "COPY", kSort, &services).status, 0);
    writes = services.calls(service_call::write);
    ASSERT_GT(writes, 60);
  }
  for (int nth : {writes - 1, writes}) {  // the last writes of the final merge
    write_file("IN", input);
    dos::faulty_services services(600);
    services.fail_nth(service_call::write, nth);
    const auto r = sort_run("IN", "IN", kSort, &services);
    EXPECT_NE(r.status, 0) << nth;
    EXPECT_EQ(read_file("IN"), input) << nth;
    EXPECT_TRUE(temporaries_left().empty());
  }
  write_file("IN", input);
  dos::faulty_services services(600);
  services.fail_nth(service_call::replace, 1);
  EXPECT_EQ(sort_run("IN", "IN", kSort, &services).status, engine::status::kReplaceOutput);
  EXPECT_EQ(read_file("IN"), input);
  EXPECT_EQ(sort_run("IN", "IN", kSort).status, 0);
  EXPECT_EQ(read_file("IN"), read_file("COPY"));  // now sorted, as the clean run wrote it
}

TEST_F(OutputReplaceRuns, AnOutputInAnotherLetterCaseIsReplacedUnderItsName) {
  write_file("IN", text_lines(5));
  write_file("out.txt", "old");
  const auto r = sort_run("IN", "OUT.TXT", kSort);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(read_file("out.txt").size(), 5u * 80 + 1);
  EXPECT_FALSE(file_exists("OUT.TXT"));
}

// Services that take special files (sortrun's, the library's) write an
// output that is no regular file in place.
TEST_F(OutputReplaceRuns, AnOutputThatIsNoRegularFileIsWrittenInPlaceWhereSuchNamesAreTaken) {
  write_file("IN", text_lines(5));
  dos::posix_services services;
  services.take_special_files();
  const auto r = sort_run("IN", "/dev/null", kSort, &services);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.count, 5);
  EXPECT_TRUE(temporaries_left().empty());
}

// Where a file is meant (the evaluation's services), a name that reaches
// a pipe or a device is refused at once, naming it: as an input (a pipe
// with no writer would hold the run for good) or as the output (never
// written in place).
TEST_F(OutputReplaceRuns, WhereAFileIsMeantPipesAndDevicesAreRefusedAtOnce) {
  write_file("IN", text_lines(5));
  ASSERT_EQ(::mkfifo("PIPE", 0600), 0);
  std::filesystem::create_symlink("/dev/null", "NULL.TXT");
  const struct {
    const char* input;
    const char* output;
    const char* refused;
    uint16_t status;
  } cases[] = {
      {"PIPE", "OUT", "PIPE", engine::status::kOpenInput},
      {"IN+PIPE", "OUT", "PIPE", engine::status::kOpenInput},
      {"/dev/zero", "OUT", "/dev/zero", engine::status::kOpenInput},
      {"IN", "PIPE", "PIPE", engine::status::kCreateDestination},
      {"IN", "NULL.TXT", "NULL.TXT", engine::status::kCreateDestination},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " -> " + c.output);
    dos::posix_services services;
    engine::failure_facts facts;
    engine::run_options options;
    options.failure = &facts;
    int16_t count = -1, status = 0;
    uint32_t full = 0;
    engine::run_sort_with(services, options, c.input, c.output, kSort, &count, &status, &full);
    EXPECT_EQ(status, c.status);
    EXPECT_STREQ(facts.file, c.refused);
    EXPECT_EQ(facts.system_error, dos::kNotRegularFile);
    EXPECT_FALSE(file_exists("OUT"));
    EXPECT_TRUE(temporaries_left().empty());
  }
}

TEST_F(OutputReplaceRuns, TheTemporaryFileIsTheOnlyFileWrittenBesideTheOutput) {
  write_file("IN", text_lines(5));
  dos::faulty_services services;
  ASSERT_EQ(sort_run("IN", "OUT", "FILETYPE (TXT)", &services).status, 0);
  EXPECT_EQ(testing_support::readable_names(services.created()), std::vector<std::string>{"OUT (temporary)"});
  EXPECT_EQ(read_file("OUT"), text_lines(5) + "\x1A");
  EXPECT_TRUE(temporaries_left().empty());
}

// A replaced output keeps its owner and group where the runner may set
// them (as root: any), and its permission bits.
TEST_F(OutputReplaceRuns, AReplacedOutputKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another owner";
  write_file("IN", text_lines(5));
  write_file("OUT", "old");
  ASSERT_EQ(::chown("OUT", 65534, 65534), 0);
  ASSERT_EQ(::chmod("OUT", 0604), 0);
  ASSERT_EQ(sort_run("IN", "OUT", kSort).status, 0);
  struct stat sb;
  ASSERT_EQ(::stat("OUT", &sb), 0);
  EXPECT_EQ(sb.st_uid, 65534u);
  EXPECT_EQ(sb.st_gid, 65534u);
  EXPECT_EQ(sb.st_mode & 0777, 0604u);
  EXPECT_EQ(read_file("OUT").size(), 5u * 80 + 1);
}

// An output with several hard links is replaced under its name like any
// other: the name given gets the new bytes in one step, and the other
// links keep the old bytes (writing it in place would give up the
// promise that the output is either old or whole).
TEST_F(OutputReplaceRuns, AnOutputWithOtherLinksIsReplacedUnderItsNameAlone) {
  write_file("IN", text_lines(5));
  write_file("OUT", "old");
  ASSERT_EQ(::link("OUT", "OTHER"), 0);
  ASSERT_EQ(sort_run("IN", "OUT", kSort).status, 0);
  EXPECT_EQ(read_file("OUT").size(), 5u * 80 + 1);
  EXPECT_EQ(read_file("OTHER"), "old");
  struct stat sb;
  ASSERT_EQ(::stat("OTHER", &sb), 0);
  EXPECT_EQ(sb.st_nlink, 1u);
}

}  // namespace
