// SORT and MERG: keys by position or field number, the key and order
// tables, the closing parenthesis that ends the statement, and the limits.
#include <string>

#include "tests/engine/statements/parse_fixture.h"

namespace {

using statements_test::Parse;

// Feeds SORT and MERG text to parse() and reads the key table back from st.settings.keys, where
// keys stand in the order written. A key is position, length, type and order, or # with a field
// number, type and order, and is then stored with length 0. Reading goes on key by key until the
// closing parenthesis, and the first faulty part decides the status. The table is limited to ten
// keys, while the statement's mark is set even when its operands fail.
class SortStatement : public Parse {};

// The first key has three parts and the others four, so a misread # would shift all the parts
// after it. Order D is stored as descending 1, A as 0.
TEST_F(SortStatement, StoresKeysByPositionOrFieldNumber) {
  ASSERT_EQ(parse("SORT (#2,N,D, 10,5,C,A, 5,0,BIN,A)"), 0);
  ASSERT_EQ(st.settings.keys.size(), 3);
  const auto& k = st.settings.keys;
  EXPECT_EQ(k[0].position, 2);
  EXPECT_EQ(k[0].length, 0);
  EXPECT_EQ(k[0].key_type, engine::kN);
  EXPECT_EQ(k[0].descending, 1);
  EXPECT_EQ(k[1].position, 10);
  EXPECT_EQ(k[1].length, 5);
  EXPECT_EQ(k[1].key_type, engine::kC);
  EXPECT_EQ(k[1].descending, 0);
  EXPECT_EQ(k[2].position, 5);  // length 0 is taken
  EXPECT_EQ(k[2].length, 0);
  EXPECT_EQ(k[2].key_type, engine::kBIN);
}

TEST_F(SortStatement, MergeIsTheSameStatement) {
  ASSERT_EQ(parse("MERG (3,2,I,D)"), 0);
  // MERG sets the mark of SORT and none of its own, so settings read after the parse show a SORT.
  EXPECT_EQ(st.settings.marks.given(engine::kStmtSort), 1);
  EXPECT_EQ(st.settings.marks.given(engine::kStmtSpare9), 0);
  ASSERT_EQ(st.settings.keys.size(), 1);
  EXPECT_EQ(st.settings.keys[0].key_type, engine::kI);
}

TEST_F(SortStatement, KnowsTheSixteenKeyTypes) {
  const struct {
    const char* word;
    uint8_t type;
  } cases[] = {{"ALP", engine::kALP}, {"ALT", engine::kALT}, {"BIN", engine::kBIN}, {"BR6", engine::kBR6},
               {"BR1", engine::kBR1}, {"C", engine::kC},     {"DP", engine::kDP},   {"DFP", engine::kDFP},
               {"E", engine::kE},     {"I", engine::kI},     {"N", engine::kN},     {"P", engine::kP},
               {"S", engine::kSP},    {"T", engine::kT},     {"W", engine::kW},     {"z", engine::kZ}};
  // An ALT key needs a collating table loaded by ALTS, else the parse gives 242. The file has 265
  // bytes, one AChar and 264 more; a file of 264 bytes is refused with 10003 in the status tests.
  testing_support::write_file("COLL", std::string(1, '\xAC') + std::string(264, 'w'));
  for (const auto& c : cases) {
    const std::string text = std::string("ALTS (COLL) SORT (1,4,") + c.word + ",A)";
    ASSERT_EQ(parse(text), 0) << text;
    EXPECT_EQ(st.settings.keys[0].key_type, c.type) << text;
    // Loading a table does not set alt_key_used; only a key of type ALT does.
    EXPECT_EQ(st.settings.alt_key_used, c.type == engine::kALT ? 1 : 0) << text;
  }
}

TEST_F(SortStatement, AcceptsTenKeysAndRefusesAnEleventh) {
  std::string keys;
  // Each key's position is its own number, so position 10 in entry 9 proves that no key was lost
  // or moved.
  for (int i = 1; i <= 10; ++i) keys += (i > 1 ? ", " : "") + std::to_string(i) + ",1,C,A";
  ASSERT_EQ(parse("SORT (" + keys + ")"), 0);
  ASSERT_EQ(st.settings.keys.size(), 10);
  EXPECT_EQ(st.settings.keys[9].position, 10);
  // The eleventh fails before it is read, whatever it holds.
  EXPECT_EQ(parse("SORT (" + keys + ", 11,1,C,A)"), 206);
  // A position of x would give 202 if it were read; 206 shows that the room in the table is
  // checked first.
  EXPECT_EQ(parse("SORT (" + keys + ", x)"), 206);
}

// Positions are strict here: zero, trailing letters and 65536 all give 202. A bad or absent length
// gives 203, type 204 and order 209, while 10015 stands for an absent key list or closing
// parenthesis.
TEST_F(SortStatement, StatusCodesOfTheKeyParts) {
  const struct {
    const char* text;
    uint16_t status;
    // clang-format off
  } cases[] = {
      {"S(#0,C,A)", 202},     {"S(0,4,C,A)", 202},      {"S(x,4,C,A)", 202},
      {"S(4x,4,C,A)", 202},   {"S(#,C,A)", 202},        {"S(#x,C,A)", 202},
      {"S(65536,4,C,A)", 202}, {"S(5,x,C,A)", 203},     {"S(5", 203},
      {"S(5,4x,C,A)", 203},   {"S(5,4,Q,A)", 204},      {"S(5,4", 204},
      {"S(5,4,C,X)", 209},    {"S(5,4,C", 209},         {"SORT (1,4,C,A", 10015},
      {"SORT", 10015},        {"SORT ()", 10015},       {"S(5,4,ALT,A)", 242},
      // Without its parenthesis the next keyword is read as a position.
      {"SORT 1,4,C,A PAUS", 202},
      // expect_close does not look past a line end for the ")".
      {"SORT (1,4,C,A\n)", 10015}, {"SORT (1,4,C,A\n) PAUS", 202},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(parse(c.text), c.status) << c.text;
    // The mark is set when the keyword is recognised, before its operands are read, so it says
    // that SORT was met and not that its keys are valid.
    EXPECT_EQ(st.settings.marks.given(engine::kStmtSort), 1) << c.text;
  }
}

}  // namespace
