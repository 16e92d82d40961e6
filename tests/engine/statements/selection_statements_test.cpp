// INCL and OMIT: the reverse Polish order of the condition table, the
// entries' fields, the limits and the structure errors.
#include <string>

#include "tests/engine/statements/parse_fixture.h"

namespace {

using statements_test::Parse;

// Feeds INCL and OMIT text to the fixture's parse() and checks the status it returns and the
// condition table it leaves in st.settings.conditions. The table is in reverse Polish order: a
// comparison is entered as it is read, an operator after both its operands. rpn() flattens it to
// one string, so a test can compare order and grouping at once, and cond() builds conditions that
// differ only in their constant. The table belongs to the latest parse, so a test reads it before
// it parses the next text.
class Selection : public Parse {
 protected:
  // The condition table in order: a comparison as its constant's text, an
  // operator as AND or OR.
  std::string rpn() const {
    std::string s;
    for (uint16_t i = 0; i < st.settings.conditions.size(); ++i) {
      // A constant adds its stored characters, so an empty one leaves no word here; the test of
      // empty constants looks at the size and literal_length instead.
      const auto& e = st.settings.conditions[i];
      if (!s.empty()) s += ' ';
      if (e.entry_type == engine::kCondAnd) s += "AND";
      else if (e.entry_type == engine::kCondOr) s += "OR";
      else s.append(reinterpret_cast<const char*>(e.literal), e.literal_length);
    }
    return s;
  }
  // A condition on one byte at position 1 compared with the constant.
  static std::string cond(const std::string& constant) { return "1,1,C,EQ," + constant; }
};

// The quotes keep the two leading blanks, so three characters are stored (20 20 30) and the rest
// of the fifteen bytes is zero.
TEST_F(Selection, TheEvaluationsOmitGivesOneComparison) {
  ASSERT_EQ(parse("OMIT (68,3,C,EQ,\"  0\")"), 0);
  ASSERT_EQ(st.settings.conditions.size(), 1);
  const auto& e = st.settings.conditions[0];
  EXPECT_EQ(e.entry_type, engine::kCondCompare);
  EXPECT_EQ(e.position, 68);
  EXPECT_EQ(e.length, 3);
  EXPECT_EQ(e.key_type, engine::kC);
  EXPECT_EQ(e.comparison, engine::kEQ);
  EXPECT_EQ(e.literal_length, 3);
  EXPECT_EQ(statements_test::hex(e.literal, 15), "20 20 30 00 00 00 00 00 00 00 00 00 00 00 00");
  EXPECT_EQ(st.settings.marks.given(engine::kStmtOmit), 1);
}

// AND does not bind tighter than OR: "a OR b AND c" gives "a b OR c AND", that is (a OR b) AND c.
// Only parentheses hold an operator back: in "a OR (b AND c)" the OR waits until the group is
// complete, which gives "a b c AND OR".
TEST_F(Selection, ConnectorsApplyFromLeftToRight) {
  const struct {
    std::string text;
    const char* rpn;
    // clang-format off
  } cases[] = {
      {"INCL (1,2,C,EQ,AB AND 3,1,C,NE,X)", "AB X AND"},
      {"INCL (" + cond("a") + " OR " + cond("b") + " AND " + cond("c") + ")", "a b OR c AND"},
      {"INCL (" + cond("a") + " AND " + cond("b") + " OR " + cond("c") + ")", "a b AND c OR"},
      {"INCL (" + cond("a") + " OR (" + cond("b") + " AND " + cond("c") + "))", "a b c AND OR"},
      {"INCL ((" + cond("a") + " OR " + cond("b") + ") AND " + cond("c") + ")", "a b OR c AND"},
      {"INCL (((" + cond("a") + ")))", "a"},
      {"INCL (" + cond("a") + " AND (" + cond("b") + " OR (" + cond("c") + " AND " + cond("d") +
           ")))",
       "a b c d AND OR AND"},
      {"INCL ((" + cond("a") + " OR " + cond("b") + ") AND (" + cond("c") + " OR " + cond("d") +
           "))",
       "a b OR c d OR AND"},
      // Any word beginning with A or O is a connector.
      {"INCL (" + cond("a") + " A " + cond("b") + " Oder " + cond("c") + ")", "a b AND c OR"},
      {"OMIT (" + cond("a") + ",and," + cond("b") + ")", "a b AND"},
  };
  // clang-format on
  for (const auto& c : cases) {
    ASSERT_EQ(parse(c.text), 0) << c.text;
    // The status alone would not show a wrong grouping, since each of these texts is valid under
    // either reading.
    EXPECT_EQ(rpn(), c.rpn) << c.text;
  }
}

// The entries are 0 AB, 1 X, 2 OR, 3 Y and 4 AND, hence the indexes below. A field number such as
// #3 goes into position, and length 0 tells it from a byte position with a length.
TEST_F(Selection, StoresEveryFieldOfAnEntry) {
  ASSERT_EQ(parse("INCL ((1,2,C,EQ,AB) OR (5,1,C,EQ,X) AND #3,N,NE,Y)"), 0);
  EXPECT_EQ(rpn(), "AB X OR Y AND");
  const auto& e = st.settings.conditions;
  EXPECT_EQ(e[1].position, 5);
  EXPECT_EQ(e[1].length, 1);
  EXPECT_EQ(e[3].position, 3);
  EXPECT_EQ(e[3].length, 0);
  EXPECT_EQ(e[3].key_type, engine::kN);
  EXPECT_EQ(e[3].comparison, engine::kNE);
  // Operator entries carry only their kind.
  for (int i : {2, 4}) {
    EXPECT_EQ(e[i].position, 0);
    EXPECT_EQ(e[i].length, 0);
    EXPECT_EQ(e[i].key_type, 0);
    EXPECT_EQ(e[i].literal_length, 0);
    EXPECT_EQ(e[i].literal[0], 0);
  }
  // The lower case "le" shows that comparison words are matched in either case.
  const struct {
    const char* word;
    uint8_t comparison;
  } comparisons[] = {{"EQ", engine::kEQ}, {"NE", engine::kNE}, {"GT", engine::kGT},
                     {"GE", engine::kGE}, {"LT", engine::kLT}, {"le", engine::kLE}};
  for (const auto& c : comparisons) {
    const std::string text = std::string("INCL (1,1,C,") + c.word + ",A)";
    ASSERT_EQ(parse(text), 0) << text;
    EXPECT_EQ(st.settings.conditions[0].comparison, c.comparison) << text;
  }
}

// The words differ from those of SORT: single precision is SP here but S there, and BIN is refused
// although XXX is stored as kBIN. The constant 1 suits every accepted type, including those that
// convert it to a number.
TEST_F(Selection, AdmitsOnlyTheSevenConditionTypes) {
  const struct {
    const char* word;
    uint16_t status;
    uint8_t type;
  } cases[] = {{"ALP", 0, engine::kALP},
               {"ALT", 0, engine::kALT},
               {"C", 0, engine::kC},
               {"DP", 0, engine::kDP},
               {"I", 0, engine::kI},
               {"N", 0, engine::kN},
               {"SP", 0, engine::kSP},
               {"XXX", 0, engine::kBIN},
               {"S", 204, 0},
               {"BIN", 204, 0},
               {"P", 204, 0},
               {"E", 204, 0},
               {"Z", 204, 0},
               {"T", 204, 0},
               {"D", 204, 0}};
  for (const auto& c : cases) {
    const std::string text = std::string("INCL (1,4,") + c.word + ",EQ,1)";
    ASSERT_EQ(parse(text), c.status) << text;
    // After a refusal the type column is only a filler, so it is compared for accepted words
    // alone.
    if (c.status == 0) {
      EXPECT_EQ(st.settings.conditions[0].key_type, c.type) << text;
    }
  }
  // A placeholder type keeps its constant as text.
  ASSERT_EQ(parse("INCL (1,2,XXX,EQ,AB)"), 0);
  EXPECT_EQ(rpn(), "AB");
}

// A position is read up to the first character that is no digit, so 68x gives 68, and zero is
// accepted. SORT refuses both with 202. The strict side, a length of 2x giving 203, is among the
// rows of StatusCodes.
TEST_F(Selection, ReadsPositionsLenientlyAndLengthsStrictly) {
  ASSERT_EQ(parse("INCL (68x,3,C,EQ,A)"), 0);
  EXPECT_EQ(st.settings.conditions[0].position, 68);
  ASSERT_EQ(parse("INCL (#0,C,EQ,A)"), 0);
  EXPECT_EQ(st.settings.conditions[0].position, 0);
  EXPECT_EQ(st.settings.conditions[0].length, 0);
  ASSERT_EQ(parse("INCL (0,1,C,EQ,A)"), 0);
  EXPECT_EQ(st.settings.conditions[0].position, 0);
  ASSERT_EQ(parse("INCL (#4x,C,EQ,A)"), 0);
  EXPECT_EQ(st.settings.conditions[0].position, 4);
}

TEST_F(Selection, StoresConstantsOfUpToFifteenCharacters) {
  ASSERT_EQ(parse("OMIT (1,15,C,EQ,ABCDEFGHIJKLMNO)"), 0);
  EXPECT_EQ(rpn(), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(parse("OMIT (1,16,C,EQ,ABCDEFGHIJKLMNOP)"), 207);
  // Inside quotes a comma or a parenthesis is part of the constant and does not end it.
  ASSERT_EQ(parse("OMIT (1,5,C,EQ,\"a,(b)\")"), 0);
  EXPECT_EQ(rpn(), "a,(b)");
  ASSERT_EQ(parse("OMIT (1,5,C,EQ,\"\")"), 0);
  EXPECT_EQ(st.settings.conditions.size(), 1);
  EXPECT_EQ(st.settings.conditions[0].literal_length, 0);
  // An I constant is converted in place; its length stays as written.
  ASSERT_EQ(parse("INCL (1,2,I,EQ,123)"), 0);
  const auto& e = st.settings.conditions[0];
  // 123 is 7Bh, stored low byte first, while literal_length stays 3 for the three digits written.
  EXPECT_EQ(statements_test::hex(e.literal, 4), "7B 00 00 00");
  EXPECT_EQ(e.literal_length, 3);
  EXPECT_EQ(parse("INCL (1,2,I,EQ,12A)"), 207);
}

// The first OMIT fills three entries (two comparisons and AND). The second must reset the count as
// well as overwrite entry 0, or the old "b" and AND would still be evaluated.
TEST_F(Selection, ARepeatedStatementStartsAgainAtEntryZero) {
  ASSERT_EQ(parse("OMIT (" + cond("ABCDEFGHIJ") + " AND " + cond("b") + ") OMIT (" + cond("c") + ")"), 0);
  ASSERT_EQ(st.settings.conditions.size(), 1);
  EXPECT_EQ(rpn(), "c");
  // The entry is written whole: nothing of the longer constant is left.
  EXPECT_EQ(statements_test::hex(st.settings.conditions[0].literal, 15),
            "63 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
}

// Each comparison after the first brings one operator, so n comparisons take 2n - 1 entries: ten
// take 19 and fit, eleven would take 21 and give 206.
TEST_F(Selection, HoldsTwentyEntries) {
  std::string ten = cond("a");
  // Appends the constants b to j, so that each entry can be told apart in the rpn() string.
  for (int i = 1; i < 10; ++i) ten += " OR " + cond(std::string(1, static_cast<char>('a' + i)));
  ASSERT_EQ(parse("INCL (" + ten + ")"), 0);
  EXPECT_EQ(st.settings.conditions.size(), 19);
  EXPECT_EQ(rpn(), "a b OR c OR d OR e OR f OR g OR h OR i OR j OR");
  EXPECT_EQ(parse("INCL (" + ten + " OR " + cond("k") + ")"), 206);
  // Groups need no entries of their own.
  ASSERT_EQ(parse("INCL ((((" + ten + "))))"), 0);
  EXPECT_EQ(st.settings.conditions.size(), 19);
}

// The code names the part that failed: 202 position, 203 length, 204 type, 205 comparison, 207
// constant, 208 connector. A text that breaks off gets the code of the part due next, so "INCL (1"
// gives 203. The rows also need each parse to start with clear marks: an INCL left over from an
// earlier row would turn the 10010 of an OMIT row into 10006.
TEST_F(Selection, StatusCodes) {
  const struct {
    std::string text;
    uint16_t status;
    // clang-format off
  } cases[] = {
      {"INCL (x,2,C,EQ,A)", 202},    {"INCL (#x,C,EQ,A)", 202},
      {"INCL (70000,1,C,EQ,A)", 202}, {"INCL (1,x,C,EQ,A)", 203},
      {"INCL (1,2x,C,EQ,A)", 203},   {"INCL (1", 203},
      {"INCL (1,2,Q,EQ,A)", 204},    {"INCL (1,2", 204},
      {"INCL (1,2,C,XX,A)", 205},    {"INCL (1,2,C", 205},
      {"INCL (1,2,C,EQ", 207},       {"INCL (1,2,SP,EQ,1E40)", 207},
      {"INCL (" + cond("a") + " NOR " + cond("b") + ")", 208},
      // The text stops where AND, OR or ")" should come next.
      {"INCL 1,2,C,EQ,AB", 206},     {"INCL ((1,2,C,EQ,AB)", 206},
      {"INCL (1,2,C,EQ,AB", 206},
      // A further statement is read as the connector.
      {"INCL 1,2,C,EQ,AB PAUS", 208},
      // Structure errors: 10006 once INCL is given, else 10010.
      {"INCL (1,2,C,EQ,AB))", 10006}, {"OMIT (1,2,C,EQ,AB))", 10010},
      {"INCL (", 10006},              {"OMIT ()", 10010},
      {"INCL (" + cond("a") + " AND)", 10006},
      {"INCL " + cond("a") + " )", 10006},
      {"OMIT (" + cond("a") + " XXX " + cond("b") + ")", 10010},
      {"INCL (" + cond("a") + ") OMIT (" + cond("b") + "))", 10006},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.status) << c.text;
}

// The constants of I, SP and DP conditions are converted while the
// statement is read.
class ConditionConstants : public Parse {};

// Both types use the Microsoft binary format, with the exponent in the last byte, offset by 80h.
// -7 is -0.875 times 2 to the power 3, so that byte is 83h, and E0h before it holds the sign bit
// and the mantissa without its leading one. 0.1 is 0.8 times 2 to the power -3, which gives 7Dh.
TEST_F(ConditionConstants, AreConvertedWhenTheStatementIsParsed) {
  ASSERT_EQ(parse("INCL (1,4,SP,GT,-7 OR 5,8,DP,LT,0.1)"), 0);
  const auto& e = st.settings.conditions;
  EXPECT_EQ(statements_test::hex(e[0].literal, 4), "00 00 E0 83");
  // Still the length of the text "-7", not the four bytes of the converted number.
  EXPECT_EQ(e[0].literal_length, 2);
  EXPECT_EQ(statements_test::hex(e[1].literal, 8), "CD CC CC CC CC CC 4C 7D");
  EXPECT_EQ(e[1].literal_length, 3);
  // Numbers the type cannot take are refused, not clipped: 1E40 and 1E39 exceed the range of the
  // one-byte exponent, which SP and DP share, 1E-50 lies below it, and 65536 is one more than
  // sixteen bits hold.
  for (const char* text : {"INCL (1,4,SP,EQ,1E40)", "INCL (1,4,SP,EQ,1E-50)", "INCL (1,4,SP,EQ,2147483648)",
                           "INCL (1,8,DP,EQ,1E39)", "OMIT (1,2,I,EQ,65536)", "OMIT (1,2,I,EQ,\"\")"})
    EXPECT_EQ(parse(text), 207) << text;
}

}  // namespace
