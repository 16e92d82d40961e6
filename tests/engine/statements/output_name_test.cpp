// check_output_name: a run that would write over one of its inputs is refused
// unless the run is a plain sort, by name in any case or by the file that
// the names reach; empty names.
#include <sys/stat.h>

#include <string>

#include "engine/core/status_codes.h"
#include "tests/engine/statements/parse_fixture.h"

namespace {

using statements_test::Parse;
using testing_support::read_file;
using testing_support::sort_run;
using testing_support::write_file;

class OutputName : public Parse {};

constexpr const char* kOmit = "OMIT (1,1,C,EQ,X)";

TEST_F(OutputName, APlainSortIsNotChecked) {
  EXPECT_EQ(parse_and_check_names("SORT (1,4,C,A)", "S1.T", "S1.T"), 0);
  EXPECT_EQ(parse_and_check_names("SORT (1,4,C,A) PAUS DELI", "S1.T", ""), 0);
  EXPECT_EQ(parse_and_check_names("SORT (1,4,C,A)", "", "OUT"), 0);
  // Each of these statements makes the run no plain sort.
  for (const char* extra : {"ADDR", "KEYO", "LIMI (5)", "INCL (1,1,C,EQ,X)", kOmit,
                            "FILETYPE (FIX, 9) OUTF (CR)", "OUTR (1,2)"}) {
    const std::string text = std::string("SORT (1,4,C,A) ") + extra;
    EXPECT_EQ(parse_and_check_names(text, "S1.T", "S1.T"), 211) << text;
  }
  // Without SORT the names are compared.
  EXPECT_EQ(parse_and_check_names("", "S1.T", "S1.T"), 211);
}

TEST_F(OutputName, ComparesTheOutputWithEveryInputName) {
  const struct {
    const char* input;
    const char* output;
    uint16_t status;
  } cases[] = {
      {"WKN1.dbf", "S1.t", 0},
      {"A.T+B.T+S1.T", "S1.T", 211},
      {"S1.T+A.T", "S1.T", 211},
      {"A.T+B.T", "S1.T", 0},
      {"S1.T", "S1.TX", 0},
      {"S1.TX", "S1.T", 0},
      {"S1.T", "S1.T extra", 0},  // the file created is "S1.T extra", not S1.T
      {"\"A B\"", "A B", 211},    // the whole output text is the file's name
      {"X+\"s1.t x\"", "S1.T X", 211},
      {"A", "A ", 0},
      {"S1.T", "", 212},
      {"S1.T", "  ", 212},
      {"", "S1.T", 213},
      {"+ +", "S1.T", 213},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_and_check_names(kOmit, c.input, c.output), c.status) << c.input << " / " << c.output;
}

TEST_F(OutputName, NamesThatDifferOnlyInCaseAreOneFile) {
  EXPECT_EQ(parse_and_check_names(kOmit, "S1.T", "s1.t"), 211);
  EXPECT_EQ(parse_and_check_names(kOmit, "a.t+s1.T", "S1.t"), 211);
  const std::string long_name(70, 'n');
  std::string upper(70, 'N');
  EXPECT_EQ(parse_and_check_names(kOmit, long_name, upper), 211);
  EXPECT_EQ(parse_and_check_names(kOmit, long_name, upper + "X"), 0);
}

TEST_F(OutputName, NamesThatReachTheSameFileAreOneFile) {
  write_file("S1.T", "x\r\n");
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  EXPECT_EQ(parse_and_check_names(kOmit, "./S1.T", "s1.t"), 211);
  EXPECT_EQ(parse_and_check_names(kOmit, "sub/../s1.t", "S1.T"), 211);
  // The drive prefix stands for the current directory when it is not set.
  EXPECT_EQ(parse_and_check_names(kOmit, "Q:S1.T", "S1.T"), 211);
  EXPECT_EQ(parse_and_check_names(kOmit, "./S1.T", "sub/S1.T"), 0);
  write_file("S2.T", "y\r\n");
  EXPECT_EQ(parse_and_check_names(kOmit, "./S1.T", "S2.T"), 0);
}

TEST_F(OutputName, ARefusedRunLeavesItsInputAlone) {
  write_file("S1.T", "AAAA\r\nXBBB\r\n");
  auto r = sort_run("S1.T", "s1.t", kOmit);
  EXPECT_EQ(r.status, engine::status::kOutputIsInput);
  EXPECT_EQ(read_file("S1.T"), "AAAA\r\nXBBB\r\n");
  r = sort_run("./S1.T", "s1.t", std::string("SORT (1,4,C,A) ") + kOmit);
  EXPECT_EQ(r.status, engine::status::kOutputIsInput);
  EXPECT_EQ(read_file("S1.T"), "AAAA\r\nXBBB\r\n");
}

}  // namespace
