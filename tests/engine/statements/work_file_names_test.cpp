// Names that alias one of the run's work files, or the input of a run that
// writes over what it reads: refused with 211 before anything is created,
// the input and the stale work files untouched.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/status_codes.h"
#include "platform/faulty_dos.h"
#include "platform/posix_dos.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::read_file;
using testing_support::sort_run;
using testing_support::write_file;

struct alias_case {
  const char* name;
  std::string input;
  std::string output;
  std::string control;
  uint16_t status;
};

void PrintTo(const alias_case& c, std::ostream* os) { *os << c.name; }

// The folder every case starts from: an input, stale work files of a
// killed run, links to them, and a folder that stands for drive B.
class WorkFileNames : public testing_support::ScratchDir, public ::testing::WithParamInterface<alias_case> {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    // 400 lines need work files in 600 paragraphs.
    std::string lines;
    for (int i = 0; i < 400; ++i) lines += std::to_string(9000 - i * 7) + " line\r\n";
    for (const char* name : {"IN.TXT", "SORTWORK.001", "SORTWORK.002", "SORTWORK.00Z", "SORTWORK.701",
                             "SORTWORK.501", "SORTWORK.101", "A B", "b/SORTWORK.001"}) {
      if (std::string(name).rfind("b/", 0) == 0) std::filesystem::create_directory("b");
      write_file(name, lines);
      files_.emplace_back(name);
    }
    std::filesystem::create_symlink("SORTWORK.001", "LINK.TXT");
    std::filesystem::create_symlink("SORTWORK.00U", "NEWLINK");  // to a file not yet there
    std::filesystem::create_symlink("IN.TXT", "LINK2");
    ASSERT_EQ(::link("SORTWORK.002", "HARD.TXT"), 0);
    for (const std::string& f : files_) before_.push_back(read_file(f));
    drive_ = std::make_unique<testing_support::ScopedEnv>("SORTRUN_DRIVE_B",
                                                          std::filesystem::absolute("b").string().c_str());
  }
  void TearDown() override {
    drive_.reset();
    ScratchDir::TearDown();
  }
  void expect_files_unchanged() {
    for (size_t i = 0; i < files_.size(); ++i) EXPECT_EQ(read_file(files_[i]), before_[i]) << files_[i];
    EXPECT_TRUE(std::filesystem::is_symlink("NEWLINK"));
    EXPECT_FALSE(testing_support::file_exists("SORTWORK.00U"));
  }

  std::vector<std::string> files_;
  std::vector<std::string> before_;
  std::unique_ptr<testing_support::ScopedEnv> drive_;
};

constexpr const char* kSort = "S(1,3,C,A)";

TEST_P(WorkFileNames, AreRefusedBeforeAnythingIsCreated) {
  const alias_case& c = GetParam();
  dos::faulty_services services(600);
  const auto r = sort_run(c.input, c.output, c.control, &services);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.count, 0);
  EXPECT_TRUE(services.created().empty());
  EXPECT_EQ(services.open_handles(), 0);
  expect_files_unchanged();
}

INSTANTIATE_TEST_SUITE_P(
    Names, WorkFileNames,
    ::testing::Values(
        alias_case{"InputIsAString", "SORTWORK.001", "OUT.TXT", kSort, 211},
        alias_case{"InputInAnotherCase", "IN.TXT+sortwork.002", "OUT.TXT", kSort, 211},
        alias_case{"InputWithDotSlash", "./SORTWORK.001", "OUT.TXT", kSort, 211},
        alias_case{"InputBySymbolicLink", "LINK.TXT", "OUT.TXT", kSort, 211},
        alias_case{"InputByHardLink", "HARD.TXT", "OUT.TXT", kSort, 211},
        alias_case{"InputIsTheMergeFile", "IN.TXT SORTWORK.00X", "OUT.TXT", kSort, 211},
        alias_case{"InputIsTheHeaderWorkFileOfAKeptHeader", "SORTWORK.00Z", "OUT.TXT", "BYPA (4,R)", 211},
        alias_case{"OutputIsAString", "IN.TXT", "SORTWORK.001", kSort, 211},
        alias_case{"OutputIsTheHeaderWorkFile", "IN.TXT", "./sortwork.00z", "BYPA (4,R) S(1,3,C,A)", 211},
        alias_case{"OutputByALinkToAWorkFileNotYetThere", "IN.TXT", "NEWLINK", kSort, 211},
        alias_case{"UserCharacter", "SORTWORK.701", "OUT.TXT", "S(1,3,C,A) USER (7)", 211},
        alias_case{"WorkDrive", "IN.TXT+b/SORTWORK.001", "OUT.TXT", "S(1,3,C,A) WORK (B)", 211},
        alias_case{"WorkDriveByItsPrefix", "IN.TXT", "B:SORTWORK.00X", "S(1,3,C,A) WORK (B)", 211},
        // A run that writes over what it reads (no plain sort).
        alias_case{"OutputIsTheWholeQuotedInputName", "\"A B\"", "A B", "OMIT (1,1,C,EQ,X)", 211},
        alias_case{"OutputIsTheInputByLink", "IN.TXT", "LINK2", "OMIT (1,1,C,EQ,X)", 211},
        alias_case{"OutputIsTheInputInAnotherCase", "IN.TXT", "in.txt", "S(1,3,C,A) OMIT (1,1,C,EQ,X)", 211}),
    [](const ::testing::TestParamInfo<alias_case>& param) { return std::string(param.param.name); });

TEST_F(WorkFileNames, TheSetAskedForIsRefusedAlsoWhenTheRunTookAnotherCharacter) {
  // Another run holds SORTWORK.0xx: this one takes character 1, and the
  // other run's names are refused as much as its own.
  dos::posix_services other;
  uint16_t h = 0;
  ASSERT_TRUE(other.claim("SORTWORK.00", false, h));
  for (const char* input : {"SORTWORK.001", "SORTWORK.101"}) {
    dos::faulty_services services(600);
    const auto r = sort_run(input, "OUT.TXT", kSort, &services);
    EXPECT_EQ(r.status, engine::status::kOutputIsInput) << input;
    EXPECT_TRUE(services.created().empty()) << input;
  }
  expect_files_unchanged();
  other.close(h);
}

TEST_F(WorkFileNames, NamesOutsideTheRunsSetAreAccepted) {
  const struct {
    const char* input;
    const char* control;
  } rows[] = {
      {"SORTWORK.501", kSort},                // another character's set
      {"SORTWORK.001", "OMIT (1,1,C,EQ,X)"},  // a run without work files
      {"SORTWORK.001", kSort},                // a run held in memory needs no set
  };
  for (const auto& row : rows) {
    const auto r = sort_run(row.input, "OUT.TXT", row.control);
    EXPECT_EQ(r.status, 0) << row.input;
    EXPECT_EQ(r.count, 400) << row.input;
  }
  expect_files_unchanged();
}

}  // namespace
