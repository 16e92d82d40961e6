// OUTR items and their lengths, OUTF, ADDR and KEYO.
#include <string>

#include "tests/engine/statements/parse_fixture.h"

namespace {

using statements_test::Parse;

// Parses texts with OUTR, OUTF, ADDR and KEYO and checks what they leave in the settings. OUTR
// fills the outrec list, one entry for each item in the order written, and the tests read the
// entries by index through the two helpers. RRN and RBA items also set flags outside the list.
// Each parse starts from fresh settings, so entries, flags and marks belong to the latest text
// only.
class OutputStatements : public Parse {
 protected:
  // The index must be below outrec.size(), so the size is best asserted before an item is read.
  const engine::outrec_item& item(int i) const { return st.settings.outrec[i]; }
  // Uses the stored length and does not look for a zero byte, so an empty literal comes back as an
  // empty string.
  std::string literal(int i) const {
    return std::string(reinterpret_cast<const char*>(item(i).literal), item(i).length);
  }
};

// A realistic line of fields and literals in turn. CRLF as an unquoted word becomes a two-byte
// literal, and literals have position 0 because they take nothing from the record.
TEST_F(OutputStatements, TheEvaluationsOutrecGivesAnEightyByteLine) {
  ASSERT_EQ(parse("FILETYPE (FIX, 138) OUTREC  (1,25,\" \",32,25,\"Wk.05  Jg.\" ,27,4,\"  \",89,4,"
                  "\" Punkte\",CRLF)"),
            0);
  ASSERT_EQ(st.settings.outrec.size(), 9);
  const struct {
    uint8_t type;
    uint16_t position;
    uint16_t length;
    const char* literal;
    // clang-format off
  } expected[] = {
      {engine::kItemField, 1, 25, ""},          {engine::kItemLiteral, 0, 1, " "},
      {engine::kItemField, 32, 25, ""},         {engine::kItemLiteral, 0, 10, "Wk.05  Jg."},
      {engine::kItemField, 27, 4, ""},          {engine::kItemLiteral, 0, 2, "  "},
      {engine::kItemField, 89, 4, ""},          {engine::kItemLiteral, 0, 7, " Punkte"},
      {engine::kItemLiteral, 0, 2, "\r\n"},
  };
  // clang-format on
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(item(i).item_type, expected[i].type) << i;
    EXPECT_EQ(item(i).position, expected[i].position) << i;
    EXPECT_EQ(item(i).length, expected[i].length) << i;
    // The empty strings of the field rows only fill the table; a literal is compared for literal
    // items alone.
    if (expected[i].type == engine::kItemLiteral) {
      EXPECT_EQ(literal(i), expected[i].literal) << i;
    }
  }
  unsigned total = 0;
  for (int i = 0; i < 9; ++i) total += item(i).length;
  // 25 + 1 + 25 + 10 + 4 + 2 + 4 + 7 + 2 = 80.
  EXPECT_EQ(total, 80u);
  EXPECT_EQ(st.settings.uses_rrn, 0);
  EXPECT_EQ(st.settings.uses_rba, 0);
}

// Both RRN and ARRN set uses_rrn, and only RBA sets uses_rba. As rba follows RRN, its expected rrn
// of 0 also shows that the flag is cleared between parses.
TEST_F(OutputStatements, ItemWordsGiveTheirKindsAndLengths) {
  const struct {
    const char* word;
    uint8_t type;
    uint16_t length;
    uint8_t rrn, rba;
    // clang-format off
  } cases[] = {
      {"RECL", engine::kItemRecl, 2, 0, 0}, {"RRN", engine::kItemRrn, 4, 1, 0},
      {"rba", engine::kItemRba, 4, 0, 1},   {"BT-R", engine::kItemBtR, 5, 0, 0},
      {"HL-R", engine::kItemHlR, 2, 0, 0},  {"ARRN", engine::kItemArrn, 6, 1, 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    // The field behind the word checks that an item word takes no operands and leaves 1,10 to the
    // next item.
    const std::string text = std::string("OUTR (") + c.word + ", 1,10)";
    ASSERT_EQ(parse(text), 0) << text;
    ASSERT_EQ(st.settings.outrec.size(), 2) << text;
    EXPECT_EQ(item(0).item_type, c.type) << text;
    EXPECT_EQ(item(0).length, c.length) << text;
    EXPECT_EQ(st.settings.uses_rrn, c.rrn) << text;
    EXPECT_EQ(st.settings.uses_rba, c.rba) << text;
    EXPECT_EQ(item(1).item_type, engine::kItemField) << text;
    EXPECT_EQ(item(1).position, 1) << text;
    EXPECT_EQ(item(1).length, 10) << text;
  }
}

// A length that is no plain number is judged by the value it gave. "10x" gives 10 and makes a
// field, while E and END give 0 and mean the rest of the record.
TEST_F(OutputStatements, FieldsLiteralsAndFieldsToTheEnd) {
  ASSERT_EQ(parse("OUTR (5,E, 6,END, 0,5, 1,10x, \"\", \"CRLF\", CRLF)"), 0);
  ASSERT_EQ(st.settings.outrec.size(), 7);
  EXPECT_EQ(item(0).item_type, engine::kItemToEnd);
  EXPECT_EQ(item(0).position, 5);
  EXPECT_EQ(item(1).item_type, engine::kItemToEnd);
  EXPECT_EQ(item(1).position, 6);
  EXPECT_EQ(item(2).item_type, engine::kItemField);  // position 0 is taken
  EXPECT_EQ(item(2).position, 0);
  EXPECT_EQ(item(2).length, 5);
  EXPECT_EQ(item(3).length, 10);  // a failed length reading with a value counts
  EXPECT_EQ(item(4).item_type, engine::kItemLiteral);
  EXPECT_EQ(item(4).length, 0);
  EXPECT_EQ(literal(5), "CRLF");  // quoted: a literal, not the item word
  EXPECT_EQ(literal(6), "\r\n");
}

TEST_F(OutputStatements, AWordRightBehindAQuotedTokenCountsAsQuoted) {
  // The character before a token's start tells a literal from a word.
  ASSERT_EQ(parse("OUTR (\"ab\"cd)"), 0);
  // Two items come out although no comma stands between them. Unquoted, cd would be read as a
  // position and fail like the x in "OUTR (x,10)".
  ASSERT_EQ(st.settings.outrec.size(), 2);
  EXPECT_EQ(literal(0), "ab");
  EXPECT_EQ(item(1).item_type, engine::kItemLiteral);
  EXPECT_EQ(literal(1), "cd");
}

TEST_F(OutputStatements, LiteralsAndItemsHaveTheirLimits) {
  ASSERT_EQ(parse("OUTR (\"ABCDEFGHIJKLMNO\")"), 0);
  EXPECT_EQ(literal(0), "ABCDEFGHIJKLMNO");
  // Sixteen characters are one too many for a literal; the text is refused, not cut.
  EXPECT_EQ(parse("OUTR (\"ABCDEFGHIJKLMNOP\")"), 207);
  std::string twenty;
  // Builds "1,1,2,1,3,1" and so on up to "20,1", so item k has position k and length 1. The whole
  // text stays under 256 characters, which matters because the fixture keeps only the low 8 bits
  // of the length.
  for (int i = 1; i <= 20; ++i) twenty += testing_support::joined(i > 1 ? "," : "", i, ",1");
  ASSERT_EQ(parse("OUTR (" + twenty + ")"), 0);
  EXPECT_EQ(st.settings.outrec.size(), 20);
  EXPECT_EQ(item(19).position, 20);
  // A 21st item fails before it is read.
  EXPECT_EQ(parse("OUTR (" + twenty + ",21,1)"), 206);
  // XXXX alone would give 323; the 206 shows that the count is tested before the word.
  EXPECT_EQ(parse("OUTR (" + twenty + ",XXXX)"), 206);
}

// The first OUTR leaves three entries, the second just one. Entry 0 had held a literal, and its
// bytes and length must not shine through the new item.
TEST_F(OutputStatements, ARepeatedOutrStartsAgainAtEntryZero) {
  ASSERT_EQ(parse("OUTR (\"long literal\", 1,2, 3,4) OUTR (7,E)"), 0);
  ASSERT_EQ(st.settings.outrec.size(), 1);
  EXPECT_EQ(item(0).item_type, engine::kItemToEnd);
  EXPECT_EQ(item(0).position, 7);
  EXPECT_EQ(item(0).length, 0);
  EXPECT_EQ(item(0).literal[0], 0);  // written whole
}

// 65536 and 70000 overflow the 16-bit reader, which then gives 0, so the leniency shown for "10x"
// does not help them. A position gets no such leniency: "1x" fails.
TEST_F(OutputStatements, OutrStatusCodes) {
  const struct {
    const char* text;
    uint16_t status;
    // clang-format off
  } cases[] = {
      {"OUTR (1,x)", 10012},      {"OUTR (x,10)", 10012},     {"OUTR (1x,10)", 10012},
      {"OUTR (1,10", 10012},      {"OUTR 1,10", 10012},       {"OUTR ()", 10012},
      {"OUTR", 10012},            {"OUTR (1)", 10012},        {"OUTR (1,65536)", 10012},
      {"OUTR (70000,1)", 10012},  {"OUTR (XXXX)", 323},       {"OUTR (1,2,XXXX)", 323},
      // The ")" after a line end is not seen: SORT is taken as the next item.
      {"OUTR (1,10\n) SORT (1,4,C,A)", 10012},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(parse(c.text), c.status) << c.text;
    // The mark is set before the items are read, so it says that the statement was seen and not
    // that it succeeded.
    EXPECT_EQ(st.settings.marks.given(engine::kStmtOutr), 1) << c.text;
  }
}

// CR must be written in full: C is shorter than the minimum length of the keyword.
TEST_F(OutputStatements, OutfTakesOnlyCr) {
  ASSERT_EQ(parse("FILETYPE (FIX, 80) OUTF (CR)"), 0);
  EXPECT_EQ(st.settings.marks.given(engine::kStmtOutf), 1);
  for (const char* text : {"OUTF CR", "OUTF (C)", "OUTF ()", "OUTF (TXT)", "OUTF"}) {
    EXPECT_EQ(parse(text), 10011) << text;
    EXPECT_EQ(st.settings.marks.given(engine::kStmtOutf), 1) << text;
  }
}

// RRN is kind 0 and also the default, RBA is kind 1. Three letters are needed and further ones are
// ignored, so RBAX counts as RBA while RB fails.
TEST_F(OutputStatements, AddrAndKeyoChooseTheAddressKind) {
  const struct {
    const char* text;
    uint16_t status;
    uint8_t kind;
  } cases[] = {{"ADDR", 0, 0},          {"ADDR (RBA)", 0, 1},  {"ADDR (RRN)", 0, 0},  {"ADDR (rba)", 0, 1},
               {"ADDR (RB)", 10002, 0}, {"ADDR ()", 10002, 0}, {"ADDR (", 10002, 0},  {"KEYO", 0, 0},
               {"KEYO (RBA)", 0, 1},    {"KEYO (RRN)", 0, 0},  {"KEYO (RBAX)", 0, 1}, {"KEYO (R)", 10007, 0},
               {"KEYO ()", 10007, 0}};
  for (const auto& c : cases) {
    ASSERT_EQ(parse(c.text), c.status) << c.text;
    // The first letter of the text chooses which setting and mark to check, so the case texts must
    // begin with a capital.
    const bool keyo = c.text[0] == 'K';
    EXPECT_EQ(static_cast<uint8_t>(keyo ? st.settings.keyo_kind : st.settings.addr_kind), c.kind) << c.text;
    EXPECT_EQ(st.settings.marks.given(keyo ? engine::kStmtKeyo : engine::kStmtAddr), 1) << c.text;
  }
}

}  // namespace
