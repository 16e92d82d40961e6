// derive_settings: the file type that RECO implies, the bypass of one
// record length, the output layouts of CI, ADDR and KEYO, OUTF's header,
// and the failures 242, 243 and 244.
#include <string>

#include "tests/engine/statements/parse_fixture.h"

namespace {

using statements_test::Parse;

// Each test parses a whole control text and then looks at the settings in st. Several parses may
// follow one another in a test, and each must start afresh: marks and lengths of the text before
// may not show through.
class DerivedSettings : public Parse {
 protected:
  // The index counts from 0, so check the size of outrec before asking for an item.
  const engine::outrec_item& item(int i) const { return st.settings.outrec[i]; }
};

TEST_F(DerivedSettings, RecoMakesTheTypeFixedUnlessItIsEndByte) {
  ASSERT_EQ(parse("RECO (80)"), 0);
  EXPECT_EQ(st.settings.file_type, engine::kFIX);
  // RECO together with a FIX mark is a forbidden pair, so this mark may be set only after the
  // conflict check has passed.
  EXPECT_EQ(st.settings.marks.type_given(engine::kFIX), 1);
  EXPECT_EQ(st.settings.marks.type_given(engine::kTXT), 0);
  EXPECT_EQ(st.settings.record_length, 80);
  ASSERT_EQ(parse("FILETYPE (FE, 13) RECO (80)"), 0);
  EXPECT_EQ(st.settings.file_type, engine::kFE);
  EXPECT_EQ(st.settings.marks.type_given(engine::kFIX), 0);
  EXPECT_EQ(st.settings.record_length, 80);
  // The operand of FE is the end byte and not a length, which is why FE with 13 or 10 still needs
  // RECO.
  EXPECT_EQ(st.settings.eof_char, 13);
  EXPECT_EQ(parse("FILETYPE (FE)"), 243);
  EXPECT_EQ(parse("FILETYPE (FE, 10)"), 243);
}

TEST_F(DerivedSettings, BypassWithoutOperandsTakesTheRecordLength) {
  // BYPA stands before RECO, so the length is unknown when BYPA is read. It can be filled in only
  // after the whole text has been parsed.
  ASSERT_EQ(parse("BYPA RECO (50)"), 0);
  EXPECT_EQ(st.settings.bypass_bytes, 50);
  EXPECT_EQ(st.settings.keep_header, 1);
  ASSERT_EQ(parse("BYPA"), 0);
  EXPECT_EQ(st.settings.bypass_bytes, 0);  // no record length given
}

TEST_F(DerivedSettings, AnAltKeyNeedsAnAltsStatement) {
  EXPECT_EQ(parse("SORT (1,4,ALT,A)"), 242);
  // The ALT key comes second here: the search has to go through all keys, not stop at the first.
  EXPECT_EQ(parse("SORT (1,4,C,A, 5,1,ALT,D)"), 242);
  // An ALT condition is no ALT key.
  EXPECT_EQ(parse("INCL (1,4,ALT,EQ,A)"), 0);
}

TEST_F(DerivedSettings, FileTypeCiRebuildsTheOutputRecord) {
  ASSERT_EQ(parse("FILETYPE (CI)"), 0);
  // No OUTR was written; the mark makes the derived items count as an output layout. A written
  // OUTR with CI is a conflict, so the mark has to wait until that check is done.
  EXPECT_EQ(st.settings.marks.given(engine::kStmtOutr), 1);
  ASSERT_EQ(st.settings.outrec.size(), 2);
  EXPECT_EQ(item(0).item_type, engine::kItemHlR);
  EXPECT_EQ(item(0).length, 2);
  EXPECT_EQ(item(1).item_type, engine::kItemToEnd);
  // Positions count from 1, so the rest of the record starts right behind its first two bytes.
  EXPECT_EQ(item(1).position, 3);
}

TEST_F(DerivedSettings, AddrWritesTheAddressAlone) {
  ASSERT_EQ(parse("ADDR SORT (1,4,C,A)"), 0);
  EXPECT_EQ(st.settings.marks.given(engine::kStmtOutr), 1);
  // The sort key orders the records but adds no item, so each output record is the four address
  // bytes alone.
  ASSERT_EQ(st.settings.outrec.size(), 1);
  EXPECT_EQ(item(0).item_type, engine::kItemRrn);
  EXPECT_EQ(item(0).length, 4);
  EXPECT_EQ(st.settings.uses_rrn, 1);
  EXPECT_EQ(st.settings.uses_rba, 0);
  ASSERT_EQ(parse("ADDR (RBA)"), 0);
  ASSERT_EQ(st.settings.outrec.size(), 1);
  EXPECT_EQ(item(0).item_type, engine::kItemRba);
  EXPECT_EQ(item(0).length, 4);
  EXPECT_EQ(st.settings.uses_rba, 1);
  // The two flags exclude each other, and the one set by the parse before must be gone.
  EXPECT_EQ(st.settings.uses_rrn, 0);
}

TEST_F(DerivedSettings, KeyoWritesTheAddressAndTheKeys) {
  // An output record is 4 + 3 + 2 = 9 bytes: the address, then the keys in the order of the SORT
  // statement. The descending order of the second key has no effect on the layout.
  ASSERT_EQ(parse("KEYO (RBA) SORT (5,3,C,A, 20,2,C,D)"), 0);
  ASSERT_EQ(st.settings.outrec.size(), 3);
  EXPECT_EQ(item(0).item_type, engine::kItemRba);
  EXPECT_EQ(item(0).length, 4);
  EXPECT_EQ(item(1).item_type, engine::kItemField);
  EXPECT_EQ(item(1).position, 5);
  EXPECT_EQ(item(1).length, 3);
  EXPECT_EQ(item(2).item_type, engine::kItemField);
  EXPECT_EQ(item(2).position, 20);
  EXPECT_EQ(item(2).length, 2);
  EXPECT_EQ(st.settings.uses_rba, 1);
  EXPECT_EQ(st.settings.marks.given(engine::kStmtOutr), 1);
  // Without keys the address stands alone.
  ASSERT_EQ(parse("KEYO"), 0);
  ASSERT_EQ(st.settings.outrec.size(), 1);
  EXPECT_EQ(item(0).item_type, engine::kItemRrn);
  EXPECT_EQ(st.settings.uses_rrn, 1);
  // A key without a length cannot be written.
  EXPECT_EQ(parse("KEYO SORT (#2,C,A)"), 244);
  // A length of 0 counts as no length, and one such key is enough to refuse the text although the
  // first key is valid.
  EXPECT_EQ(parse("KEYO SORT (1,2,C,A, 5,0,C,A)"), 244);
}

TEST_F(DerivedSettings, OutfPutsItsHeaderWhereAKeptHeaderWouldGo) {
  ASSERT_EQ(parse("FILETYPE (FIX, 80) OUTF (CR)"), 0);
  EXPECT_EQ(st.settings.bypass_bytes, 0);
  EXPECT_EQ(st.settings.keep_header, 1);
  // BYPA with OUTF is refused as 10411, so this mark too may be set only after the conflict check.
  // With 0 bytes to bypass, no input is skipped; only the place for a header is claimed.
  EXPECT_EQ(st.settings.marks.given(engine::kStmtBypa), 1);
  // An explicit BYPA cannot be combined with OUTF.
  EXPECT_EQ(parse("FILETYPE (FIX, 80) BYPA (10, R) OUTF (CR)"), 10411);
}

}  // namespace
