// locate_field: delimited fields (#n), the column rules of PCB and TAB, the
// prefix skips of MI, MR, MS and RV, and the clipping of positioned fields
// to their record.
#include "engine/records/field_location.h"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/faulty_dos.h"
#include "tests/engine/input/input_rig.h"

namespace {

using input_testing::bytes;

// A table drives the checks of locate_field: a row holds a file type, the bytes of a record, the
// position and length asked for, and the offset and length expected back. The parameterised test
// turns a row into settings, copies the record to the heap, calls locate_field on the copy and
// compares the result. Rows share no state, because the test body builds its own engine state, so
// a further rule is covered by adding a row with a name of its own.
struct field_case {
  const char* name;
  engine::file_type_index file_type;
  std::string record;
  // Read together with length: with length 0 it is a field number, so 2 in "a,b,c" means "b";
  // otherwise it is a position whose first byte or column is 1. The rows with 0 pin the lower
  // edge.
  uint16_t position;
  uint16_t length;
  int offset;  // expected field start, from the record's first byte
  // The length left after clipping, which can be shorter than the one asked for: 4 bytes from
  // position 5 of "abcdef" leave 2.
  uint16_t field_length;
  uint8_t delimiter = ',';
  // Set in the RV rows alone, where position 1 lies this many bytes into the record; the other
  // rows keep 0.
  uint16_t prefix_width = 0;
};

class FieldLocation : public ::testing::TestWithParam<field_case> {};

TEST_P(FieldLocation, FindsTheFieldInsideItsRecord) {
  const field_case& c = GetParam();
  // Declared ahead of st, which is constructed on it, so that it is also destroyed after st.
  dos::faulty_services services;
  engine::engine_state st(services);
  // The builder is a temporary whose result is dropped; it works on st.settings, the same object
  // that locate_field receives below.
  testing_support::settings_builder(st.settings)
      .type(c.file_type)
      .delimiter(c.delimiter)
      .prefix_width(c.prefix_width);
  // The record alone in a block of its size: reading outside it is caught.
  const auto block = std::make_unique<uint8_t[]>(c.record.size() + 1);
  uint8_t* record = block.get();
  std::memcpy(record, c.record.data(), c.record.size());
  const auto length = static_cast<uint16_t>(c.record.size());
  const engine::field_ref f = engine::locate_field(st.settings, record, length, c.position, c.length);
  // The offset is checked for empty fields too: field 5 of "a,b,c\r\n" must start at 7, the
  // record's end, with length 0.
  EXPECT_EQ(f.address - record, c.offset);
  EXPECT_EQ(f.length, c.field_length);
  EXPECT_GE(f.address, record);
  // An address just behind the last byte is allowed, but then the length must be 0.
  EXPECT_LE(f.address + f.length, record + length);
}

// Tab example: in "ab\tX" the tab stands in column 3. For TAB it reaches to column 8, so X is
// column 9; for PCB it covers eight columns, 3 to 10, so X is column 11. Position 0 begins one
// byte before the record: 3 bytes asked for leave 2 at offset 0. LastPosition guards the
// arithmetic: 65534 plus a prefix of 2 is 65536, which 16 bits would wrap to offset 0 instead of
// stopping at the end. The names become test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Rules, FieldLocation,
    ::testing::Values(
        // Delimited fields; the last field of a line keeps the line end.
        field_case{"SecondOfThree", engine::kTXT, "a,b,c\r\n", 2, 0, 2, 1},
        field_case{"LastKeepsTheLineEnd", engine::kTXT, "a,b,c\r\n", 3, 0, 4, 3},
        field_case{"FirstField", engine::kTXT, "abc,d\r\n", 1, 0, 0, 3},
        field_case{"QuotedFieldWithoutItsQuotes", engine::kTXT, "x,\"1,2\",y\r\n", 2, 0, 3, 3},
        field_case{"BehindAQuotedField", engine::kTXT, "x,\"1,2\",y\r\n", 3, 0, 8, 3},
        field_case{"BytesBehindTheClosingQuoteAreSkipped", engine::kTXT, "\"a\"b,c", 2, 0, 5, 1},
        field_case{"QuoteNeverClosedRunsToTheEnd", engine::kTXT, "a,\"bc", 2, 0, 3, 2},
        field_case{"MissingField", engine::kTXT, "a,b,c\r\n", 5, 0, 7, 0},
        field_case{"OneBehindTheLast", engine::kTXT, "a,b,c", 4, 0, 5, 0},
        field_case{"FieldZeroIsEmpty", engine::kTXT, "a,b,c\r\n", 0, 0, 0, 0},
        field_case{"EmptyBetweenTwoDelimiters", engine::kTXT, "a,,c\r\n", 2, 0, 2, 0},
        field_case{"EmptyBehindATrailingDelimiter", engine::kTXT, "a,b,", 3, 0, 4, 0},
        field_case{"SemicolonDelimiter", engine::kTXT, "a,b;c\r\n", 2, 0, 4, 3, ';'},
        field_case{"SemicolonMakesCommasData", engine::kTXT, "a,b;c\r\n", 1, 0, 0, 3, ';'},
        field_case{"DelimitedWhateverTheType", engine::kMS, bytes({3, 0, 'a', ',', 'b'}), 2, 0, 4, 1},
        field_case{"EmptyRecord", engine::kTXT, "", 1, 0, 0, 0},
        // Positioned fields of types without a prefix.
        field_case{"TxtPositionOne", engine::kTXT, "abcdef\r\n", 1, 3, 0, 3},
        field_case{"TxtPositionFour", engine::kTXT, "abcdef\r\n", 4, 2, 3, 2},
        field_case{"CsPositionOneIsTheLengthWord", engine::kCS, bytes({0, 3, 'a', 'b', 'c'}), 1, 3, 0, 3},
        field_case{"FuPositionOneIsTheLengthByte", engine::kFU, bytes({3, 'a', 'b', 'c', 'd'}), 1, 2, 0, 2},
        // Prefix skips.
        field_case{"MsSkipsTheLengthWord", engine::kMS, bytes({3, 0, 'a', 'b', 'c'}), 1, 3, 2, 3},
        field_case{"MsPositionZeroIsTheWordsSecondByte", engine::kMS, bytes({3, 0, 'a', 'b', 'c'}), 0, 2, 1,
                   2},
        field_case{"MrSkipsTwo", engine::kMR, "..abcd", 2, 2, 3, 2},
        field_case{"MiSkipsFour", engine::kMI, "....abcd", 1, 4, 4, 4},
        field_case{"RvOneBytePrefix", engine::kRV, bytes({3, 'a', 'b', 'c', 3}), 1, 3, 1, 3, ',', 1},
        field_case{"RvTwoBytePrefix", engine::kRV, bytes({3, 0, 'a', 'b', 'c', 3, 0}), 1, 3, 2, 3, ',', 2},
        // Columns: a, b, TAB, X.
        field_case{"TabBeforeTheTab", engine::kTAB, "ab\tX", 2, 1, 1, 1},
        field_case{"TabColumn3StartsAtTheTab", engine::kTAB, "ab\tX", 3, 1, 2, 1},
        field_case{"TabColumn8StartsAtTheTab", engine::kTAB, "ab\tX", 8, 1, 2, 1},
        field_case{"TabColumn9IsX", engine::kTAB, "ab\tX", 9, 1, 3, 1},
        field_case{"TabInColumn8CoversOnlyIt", engine::kTAB, "abcdefg\tX", 9, 1, 8, 1},
        field_case{"TabInColumn9CoversEight", engine::kTAB, "abcdefgh\tX", 16, 1, 8, 1},
        field_case{"TabInColumn9ThenX", engine::kTAB, "abcdefgh\tX", 17, 1, 9, 1},
        field_case{"TabLengthStaysInBytes", engine::kTAB, "ab\tXYZ", 9, 2, 3, 2},
        field_case{"PcbColumn10StartsAtTheTab", engine::kPCB, "ab\tX", 10, 1, 2, 1},
        field_case{"PcbColumn11IsX", engine::kPCB, "ab\tX", 11, 1, 3, 1},
        field_case{"PcbEveryTabCoversEight", engine::kPCB, "abcdefg\tX", 15, 1, 7, 1},
        field_case{"PcbColumn16IsX", engine::kPCB, "abcdefg\tX", 16, 1, 8, 1},
        field_case{"PcbColumnBehindTheRecord", engine::kPCB, "ab\tX", 12, 3, 4, 0},
        // Clipping to the record.
        field_case{"RunsPastTheEnd", engine::kTXT, "abcdef", 5, 4, 4, 2},
        field_case{"WhollyBehindTheEnd", engine::kTXT, "abcdef", 9, 4, 6, 0},
        field_case{"RightBehindTheEnd", engine::kTXT, "abcdef", 7, 1, 6, 0},
        field_case{"PositionZeroLosesTheByteBeforeTheRecord", engine::kTXT, "abcdef", 0, 3, 0, 2},
        field_case{"PositionZeroOfOneByte", engine::kFIX, "abcdef", 0, 1, 0, 0},
        field_case{"TabPositionZero", engine::kTAB, "\tabc", 0, 2, 0, 1},
        field_case{"PcbPositionZero", engine::kPCB, "abc", 0, 2, 0, 1},
        field_case{"MiPrefixPastAShortRecord", engine::kMI, "..", 1, 2, 2, 0},
        field_case{"LongestFieldInAShortRecord", engine::kTXT, "ab", 1, 65535, 0, 2},
        field_case{"LastPosition", engine::kRV, "ab", 65535, 10, 2, 0, ',', 2}),
    [](const ::testing::TestParamInfo<field_case>& param) { return std::string(param.param.name); });

}  // namespace
