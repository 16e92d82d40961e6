// check_conflicts: every pair of marks against the list of forbidden
// combinations, the order in which a conflict is found, and the codes
// that the statements give.
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "tests/engine/statements/parse_fixture.h"

namespace {

using statements_test::Parse;

// Statement numbers by name: the statements 1 to 17, the file types 18 to 35.
const std::map<std::string, int>& numbers() {
  static const std::map<std::string, int> n = [] {
    std::map<std::string, int> m = {{"ADDR", 2},  {"ALTS", 3},  {"BYPA", 4},  {"DELI", 5},  {"INCL", 6},
                                    {"KEYO", 7},  {"LIMI", 8},  {"OMIT", 10}, {"OUTF", 11}, {"OUTR", 12},
                                    {"PAUS", 13}, {"RECO", 14}, {"SORT", 15}, {"USER", 16}, {"WORK", 17}};
    const char* types[] = {"BT", "CI", "CR", "CS", "DBI", "DB3", "FIX", "FE", "FU",
                           "MI", "MP", "MR", "MS", "PCB", "TXT", "TAB", "GP", "RV"};
    for (int t = 0; t < 18; ++t) m[types[t]] = 18 + t;
    return m;
  }();
  return n;
}

// The forbidden pairs, written out as the list of combinations.
std::set<std::pair<int, int>> forbidden_pairs() {
  const std::pair<const char*, const char*> rules[] = {
      {"ADDR", "KEYO OUTR CI DBI DB3 MI MR"},
      {"BYPA", "OUTF BT CI CR CS DBI DB3 FU MI MR MS RV"},
      {"INCL", "OMIT"},
      {"KEYO", "OUTR CI DBI DB3 FU MI MR PCB TAB"},
      {"LIMI", "CR"},
      {"OUTF", "CI CR CS DBI DB3 FU MI MP MR MS PCB TXT TAB GP RV"},
      {"OUTR", "CI DBI DB3 FU MI MR PCB TAB GP"},
      {"RECO", "BT CI CR CS DBI DB3 FIX FU MI MP MR MS PCB TXT TAB GP RV"},
  };
  std::set<std::pair<int, int>> pairs;
  for (const auto& [mark, others] : rules) {
    std::istringstream in(others);
    std::string other;
    while (in >> other) {
      const int a = numbers().at(mark), b = numbers().at(other);
      pairs.insert({std::min(a, b), std::max(a, b)});
    }
  }
  // Two file types never meet, except FIX and FE.
  for (int a = 18; a <= 35; ++a)
    for (int b = a + 1; b <= 35; ++b)
      if (!(a == numbers().at("FIX") && b == numbers().at("FE"))) pairs.insert({a, b});
  return pairs;
}

class Conflicts : public Parse {
 protected:
  // check_conflicts on a state whose only marks are the given ones.
  uint16_t check(std::initializer_list<int> marks) {
    engine::run_settings fresh;
    fresh.marks.set_type(engine::kTXT, false);
    for (int m : marks) fresh.marks.set(static_cast<uint8_t>(m));
    engine::run_status status;
    const bool ok = engine::check_conflicts(fresh, status);
    EXPECT_EQ(ok, status.code == 0);
    return status.code;
  }
};

TEST_F(Conflicts, EveryPairIsRefusedExactlyWhenTheListForbidsIt) {
  const auto forbidden = forbidden_pairs();
  ASSERT_EQ(forbidden.size(), 223u);
  int refused = 0;
  for (int a = 1; a <= 35; ++a) {
    for (int b = a + 1; b <= 35; ++b) {
      const uint16_t status = check({a, b});
      if (forbidden.count({a, b})) {
        EXPECT_EQ(status, 10000 + 100 * a + b) << a << " with " << b;
        ++refused;
      } else {
        EXPECT_EQ(status, 0) << a << " with " << b;
      }
    }
  }
  EXPECT_EQ(refused, 223);
  // A mark alone never conflicts.
  for (int a = 1; a <= 35; ++a) EXPECT_EQ(check({a}), 0) << a;
}

TEST_F(Conflicts, ReportsTheSmallestFirstNumberThenTheSmallestSecond) {
  EXPECT_EQ(check({8, 20, 6, 10}), 10610);  // LIMI+CR and INCL+OMIT
  EXPECT_EQ(check({4, 11, 20}), 10411);     // BYPA+OUTF before BYPA+CR and OUTF+CR
  EXPECT_EQ(check({21, 30, 19}), 11921);    // CI+CS before CI+MS and CS+MS
  EXPECT_EQ(check({2, 7, 12}), 10207);      // the lowest code
  EXPECT_EQ(check({34, 35}), 13435);        // the highest code
}

TEST_F(Conflicts, CombinationsOfStatements) {
  const struct {
    const char* text;
    uint16_t status;
    // clang-format off
  } cases[] = {
      {"INCL (1,1,C,EQ,A) OMIT (1,1,C,EQ,B)", 10610},
      {"FILETYPE (CS) FILETYPE (MS)", 12130},
      {"OUTF (CR)", 11132},                        // with the default type TXT
      {"FILETYPE (FIX, 80) OUTF (CR)", 0},
      {"RECO (80) FILETYPE (TXT)", 11432},
      {"FILETYPE (TXT) RECO (80)", 0},             // RECO clears the TXT mark
      {"RECO (80)", 0},
      {"LIMI (10) FILETYPE (CR)", 10820},
      // FIX and FE may meet; then FE still needs RECO, which FIX refuses.
      {"FILETYPE (FE, 13) FILETYPE (FIX, 80)", 243},
      {"FILETYPE (FE, 13) FILETYPE (FIX, 80) RECO (80)", 11424},
      {"ADDR KEYO", 10207},
      {"KEYO OUTR (1,2)", 10712},
      {"FILETYPE (CI) OUTR (1,2)", 11219},
      {"SORT (1,2,C,A) ALTS", 10003},              // operands fail before any check
      {"PAUS DELI USER (X) WORK (C) SORT (1,2,C,A) FILETYPE (GP (1) (2))", 0},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.status) << c.text;
}

TEST_F(Conflicts, BypassGoesWithSevenFileTypes) {
  const char* accepted[] = {"FIX, 80", "FE", "MP", "PCB", "TXT", "TAB", "GP (1) (2)"};
  for (const char* type : accepted) {
    const std::string text = std::string("BYPA (10, D) RECO (80) FILETYPE (") + type + ")";
    // RECO goes with FE only; without it the other types are tried alone.
    const std::string alone = std::string("BYPA (10, D) FILETYPE (") + type + ")";
    EXPECT_EQ(parse(std::string(type) == "FE" ? text : alone), 0) << type;
  }
  const struct {
    const char* type;
    int index;
  } refused[] = {{"BT", 0}, {"CI", 1}, {"CR", 2},  {"CS", 3},  {"DBI", 4}, {"DB3", 5},
                 {"FU", 8}, {"MI", 9}, {"MR", 11}, {"MS", 12}, {"RV", 17}};
  for (const auto& r : refused) {
    const std::string text = std::string("BYPA (10, D) FILETYPE (") + r.type + ")";
    EXPECT_EQ(parse(text), 10400 + 18 + r.index) << text;
  }
}

}  // namespace
