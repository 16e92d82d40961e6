// The statement loop: keywords in statement position, comments, the end of
// the text (1Ah, unterminated comments and quotes) and the first failure.
#include <string>

#include "tests/engine/statements/parse_fixture.h"

namespace {

using statements_test::Parse;

// Runs whole control texts through parse() and checks how the loop moves from one statement to the
// next. Each word in statement position picks a statement, which reads its own operands and writes
// to st.settings; then the loop looks for the next word. It ends with status 0 at the end of the
// text, or with the code of the first failure. Later statements overwrite what earlier ones of the
// same kind stored.
class StatementLoop : public Parse {};

// FILETYPE, B and S are other spellings of FILE, BYPA and SORT, and they set the same marks.
TEST_F(StatementLoop, ReadsTheEvaluationsFirstControlText) {
  ASSERT_EQ(parse("FILETYPE (FIX, 138) B(866,D) S(26,4,C,D, 88,4,C,D)"), 0);
  EXPECT_EQ(st.settings.file_type, engine::kFIX);
  EXPECT_EQ(st.settings.record_length, 138);
  EXPECT_EQ(st.settings.bypass_bytes, 866);
  EXPECT_EQ(st.settings.keep_header, 0);
  EXPECT_EQ(st.settings.bypass_is_record_length, 0);
  ASSERT_EQ(st.settings.keys.size(), 2);
  const auto& k0 = st.settings.keys[0];
  const auto& k1 = st.settings.keys[1];
  EXPECT_EQ(k0.position, 26);
  EXPECT_EQ(k0.length, 4);
  EXPECT_EQ(k0.key_type, engine::kC);
  EXPECT_EQ(k0.descending, 1);
  EXPECT_EQ(k1.position, 88);
  EXPECT_EQ(k1.length, 4);
  EXPECT_EQ(k1.key_type, engine::kC);
  EXPECT_EQ(k1.descending, 1);
  EXPECT_EQ(st.settings.marks.given(engine::kStmtBypa), 1);
  EXPECT_EQ(st.settings.marks.given(engine::kStmtSort), 1);
  EXPECT_EQ(st.settings.marks.type_given(engine::kFIX), 1);
  // TXT is marked as given by default, so naming another type has to clear that mark as well as
  // set its own.
  EXPECT_EQ(st.settings.marks.type_given(engine::kTXT), 0);
}

// The last text holds a SORT that would fail with 202 if it were read; status 0 and an unset mark
// show that nothing after 1Ah is looked at.
TEST_F(StatementLoop, AnEmptyTextKeepsTheDefaults) {
  for (const char* text : {"", "   ", "[only a comment]", "\x1A SORT (0,0,Q,Q)"}) {
    ASSERT_EQ(parse(text), 0) << text;
    EXPECT_EQ(st.settings.file_type, engine::kTXT);
    EXPECT_EQ(st.settings.marks.type_given(engine::kTXT), 1);
    EXPECT_EQ(st.settings.keys.size(), 0);
    EXPECT_EQ(st.settings.marks.given(engine::kStmtSort), 0);
    EXPECT_EQ(st.settings.field_delimiter, ',');
    EXPECT_EQ(st.settings.eof_char, 0x1A);
  }
}

TEST_F(StatementLoop, RecognisesKeywordsInEitherCaseAndAroundComments) {
  // Quotes do not turn a keyword into plain text, and a comment may stand between a keyword and
  // its operands.
  for (const char* text : {"sort (1,4,C,A)", "[note] SORT (1,4,C,A)", "SORT [note] (1,4,C,A)", "S(1,4,c,a)",
                           "Sortieren (1,4,C,A)", "\"SORT\" (1,4,C,A)"}) {
    ASSERT_EQ(parse(text), 0) << text;
    EXPECT_EQ(st.settings.marks.given(engine::kStmtSort), 1) << text;
    ASSERT_EQ(st.settings.keys.size(), 1) << text;
    EXPECT_EQ(st.settings.keys[0].position, 1) << text;
    EXPECT_EQ(st.settings.keys[0].length, 4) << text;
  }
  // Any word beginning with F is FILE.
  ASSERT_EQ(parse("Fancy (FIX, 20)"), 0);
  EXPECT_EQ(st.settings.file_type, engine::kFIX);
  EXPECT_EQ(st.settings.record_length, 20);
}

// S and B work as single letters, but I, A, D and O do not, and OUT is too short to tell OUTF from
// OUTR. The empty quoted word counts as a word, not as the end of the text. The last text shows
// that a valid statement before the fault does not help.
TEST_F(StatementLoop, UnknownWordsInStatementPositionGive201) {
  for (const char* text :
       {"OUT (1,2)", "I", "A", "D", "O", "OU", "XYZZY", "1", "#3", "\"\"", "SORT (1,4,C,A) OUT"}) {
    EXPECT_EQ(parse(text), 201) << text;
  }
}

// XYZZY would give 201 if it were reached, so status 0 proves that reading stopped at 1Ah.
TEST_F(StatementLoop, StopsAtTheEndOfFileCharacter) {
  ASSERT_EQ(parse("SORT (1,4,C,A) \x1A XYZZY"), 0);
  EXPECT_EQ(st.settings.marks.given(engine::kStmtSort), 1);
  // Only the first character of a token decides.
  ASSERT_EQ(parse("PAUS \032XYZZY RECO (9)"), 0);
  EXPECT_EQ(st.settings.marks.given(engine::kStmtPaus), 1);
  EXPECT_EQ(st.settings.marks.given(engine::kStmtReco), 0);
  // Inside a word 1Ah is an ordinary character.
  EXPECT_EQ(parse("X\x1A"), 201);
}

// The open quote or bracket takes in the rest of the text, XYZZY included, so no 201 arises and
// the key stored before it stays.
TEST_F(StatementLoop, AnUnterminatedQuoteOrCommentEndsTheText) {
  ASSERT_EQ(parse("SORT (1,4,C,A) \"XYZZY"), 0);
  EXPECT_EQ(st.settings.keys.size(), 1);
  ASSERT_EQ(parse("SORT (1,4,C,A) [XYZZY"), 0);
  EXPECT_EQ(st.settings.keys.size(), 1);
}

// Statements are checked as they are read, from left to right, so swapping the two faults swaps
// the code. INCL together with OMIT is a conflict of its own (10610), but it is looked for only
// once the whole text has been parsed.
TEST_F(StatementLoop, TheFirstFaultMetIsReported) {
  EXPECT_EQ(parse("SORT (0,4,C,A) XYZZY"), 202);
  EXPECT_EQ(parse("XYZZY SORT (0,4,C,A)"), 201);
  // A fault in parsing comes before the conflict check.
  EXPECT_EQ(parse("INCL (1,1,C,EQ,A) OMIT (1,1,C,EQ,B) XYZZY"), 201);
}

TEST_F(StatementLoop, ARepeatedStatementReplacesTheEarlierOne) {
  // DELI takes a character code: 59 is the semicolon and 9 the tab, and the later one wins. The
  // second SORT leaves one key, not three, because it starts its table again.
  ASSERT_EQ(parse("SORT (1,4,C,A, 9,2,C,D) SORT (20,3,N,D) DELI (59) DELI (9)"), 0);
  ASSERT_EQ(st.settings.keys.size(), 1);
  EXPECT_EQ(st.settings.keys[0].position, 20);
  EXPECT_EQ(st.settings.keys[0].key_type, engine::kN);
  EXPECT_EQ(st.settings.field_delimiter, 9);
  // BYPA with operands after BYPA without them bypasses the given bytes.
  ASSERT_EQ(parse("FILE (FIX, 80) BYPA BYPA (100, D)"), 0);
  EXPECT_EQ(st.settings.bypass_bytes, 100);
  EXPECT_EQ(st.settings.keep_header, 0);
  ASSERT_EQ(parse("FILE (FIX, 80) BYPA (100, D) BYPA"), 0);
  // Without operands BYPA takes the record length, here 80, and keeps the header. Each form must
  // therefore reset both fields, or the result would depend on the BYPA before it.
  EXPECT_EQ(st.settings.bypass_bytes, 80);
  EXPECT_EQ(st.settings.keep_header, 1);
}

}  // namespace
