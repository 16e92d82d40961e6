// Every status code of the statement language through the engine's entry:
// the run stops at the parse, returns the code with count 0 and creates
// no output.
#include <string>

#include "tests/support/test_support.h"

namespace {

using testing_support::file_exists;
using testing_support::sort_run;
using testing_support::write_file;

// Runs the complete engine through sort_run() with one faulty control text, or one bad file name,
// per row, and compares the returned status. Each row must also report a count of 0 and leave no
// file OUT. All rows share one scratch folder that is not cleared between them, so an output
// created by one row would also fail the rows after it.
class StatementStatus : public testing_support::ScratchDir {};

TEST_F(StatementStatus, EachFaultGivesItsCode) {
  std::string eleven_keys = "SORT (";
  // Blanks separate the operands as well as commas do. Eleven keys are one more than the table
  // holds.
  for (int i = 1; i <= 11; ++i) eleven_keys += std::to_string(i) + ",1,C,A ";
  eleven_keys += ")";
  std::string outr21 = "OUTR (";
  for (int i = 1; i <= 21; ++i) outr21 += std::to_string(i) + ",1 ";
  outr21 += ")";
  std::string eleven_conditions = "INCL (1,1,C,EQ,a";
  // One comparison and ten more joined by OR need 11 + 10 = 21 entries, one above the limit of
  // twenty.
  for (int i = 0; i < 10; ++i) eleven_conditions += " OR 1,1,C,EQ,b";
  eleven_conditions += ")";
  // One byte shorter than the 265-byte file that ALTS accepts in the sort statement tests, which
  // gives the 10003 below.
  write_file("SHORT.ALT", std::string(264, '\xAC'));

  // The defaults let most rows name only the text and its code. The rows for 211, 212 and 213 set
  // the names too: output equal to input, no output name and no input name, each with a control
  // text that is valid by itself.
  const struct {
    std::string control;
    int16_t status;
    std::string input = "IN";
    std::string output = "OUT";
  } cases[] = {
      {"XYZZY", 201},
      {"SORT (0,4,C,A)", 202},
      {"INCL (x,1,C,EQ,A)", 202},
      {"SORT (1,x,C,A)", 203},
      {"OMIT (1,x,C,EQ,A)", 203},
      {"SORT (1,4,Q,A)", 204},
      {"INCL (1,4,BIN,EQ,A)", 204},
      {"INCL (1,4,C,IS,A)", 205},
      {eleven_keys, 206},
      {outr21, 206},
      {eleven_conditions, 206},
      {"INCL (1,4,C,EQ,A", 206},
      {"INCL (1,4,C,EQ,ABCDEFGHIJKLMNOP)", 207},
      {"INCL (1,2,I,EQ,-1)", 207},
      {"OUTR (\"ABCDEFGHIJKLMNOP\")", 207},
      {"INCL (1,1,C,EQ,A BUT 1,1,C,EQ,B)", 208},
      {"SORT (1,4,C,UP)", 209},
      {"OMIT (1,1,C,EQ,X)", 211, "IN", "IN"},
      {"OMIT (1,1,C,EQ,X)", 212, "IN", ""},
      {"OMIT (1,1,C,EQ,X)", 213, "", "OUT"},
      {"SORT (1,4,ALT,A)", 242},
      {"FILETYPE (FE, 13)", 243},
      {"KEYO SORT (#1,C,A)", 244},
      {"FILETYPE (ZZ)", 248},
      {"OUTR (XXXX)", 323},
      {"ADDR (XY)", 10002},
      {"ALTS (SHORT.ALT)", 10003},
      {"BYPA (10)", 10004},
      {"DELI (x)", 10005},
      {"INCL (1,1,C,EQ,A))", 10006},
      {"KEYO (XY)", 10007},
      {"LIMI (x)", 10008},
      {"OMIT (1,1,C,EQ,A))", 10010},
      {"OUTF (LF)", 10011},
      {"OUTR (1)", 10012},
      {"RECO (x)", 10014},
      {"SORT", 10015},
      {"USER ()", 10016},
      {"WORK (9)", 10017},
      {"FILETYPE (BT, OWNERNAME)", 10018},
      {"FILETYPE DB3", 10023},
      {"FILETYPE (FIX)", 10024},
      {"FILETYPE (FE, x)", 10025},
      {"FILETYPE (GP (1) 2)", 10034},
      {"INCL (1,1,C,EQ,A) OMIT (1,1,C,EQ,B)", 10610},
      {"FILETYPE (CS) FILETYPE (MS)", 12130},
      {"LIMI (10) FILETYPE (CR)", 10820},
      {"OUTF (CR)", 11132},
      {"RECO (80) FILETYPE (TXT)", 11432},
      // Two faults: the first one met.
      {"SORT (1,4,X,A) XYZZY", 204},
  };
  // A readable input is present, so the rows that use it fail through their control text or names
  // and not through an absent file.
  write_file("IN", "abcd\r\n");
  for (const auto& c : cases) {
    const auto r = sort_run(c.input, c.output, c.control);
    EXPECT_EQ(r.status, c.status) << c.control;
    EXPECT_EQ(r.count, 0) << c.control;
    // Looks for OUT even in the rows whose output is IN or empty, where it must not appear either.
    EXPECT_FALSE(file_exists("OUT")) << c.control;
  }
}

}  // namespace
