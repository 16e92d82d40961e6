// Output records rebuilt from the outrec_table.
#include "engine/output/outrec.h"

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "engine/output/output.h"
#include "tests/engine/output/output_rig.h"

namespace {

using engine::outrec_item;
using output_testing::bytes;
using output_testing::OutputRig;

// Positions count from 1: field(1, 10) takes a record's first ten bytes, and position 0 reads as
// one blank before it.
outrec_item field(uint16_t position, uint16_t length) { return {engine::kItemField, position, length, {}}; }
// The length stays 0 because it depends on the record; outrec_length works it out for each one.
outrec_item to_end(uint16_t position) { return {engine::kItemToEnd, position, 0, {}}; }
// The text must fit the item's literal array; an empty one is allowed and adds no bytes.
outrec_item literal(const std::string& text) {
  outrec_item item{engine::kItemLiteral, 0, static_cast<uint16_t>(text.size()), {}};
  std::memcpy(item.literal, text.data(), text.size());
  return item;
}
outrec_item crlf() { return literal("\r\n"); }
// The third value, here and in the helpers below, is the number of bytes the item adds to the
// output.
outrec_item recl() { return {engine::kItemRecl, 0, 2, {}}; }
outrec_item rrn() { return {engine::kItemRrn, 0, 4, {}}; }
outrec_item rba() { return {engine::kItemRba, 0, 4, {}}; }
outrec_item bt_r() { return {engine::kItemBtR, 0, 5, {}}; }
outrec_item hl_r() { return {engine::kItemHlR, 0, 2, {}}; }
outrec_item arrn() { return {engine::kItemArrn, 0, 6, {}}; }

// Fills the table directly and sets the mark that makes append use it. A later call replaces the
// earlier items, because the count is set anew.
void set_items(engine::engine_state& st, const std::vector<outrec_item>& items) {
  st.settings.marks.set(engine::kStmtOutr);
  for (size_t i = 0; i < items.size(); ++i) st.settings.outrec.at(i) = items[i];
  st.settings.outrec.set_count(static_cast<uint16_t>(items.size()));
}

// rrn must not be 0, or add_record puts its own running number into the descriptor instead.
struct outrec_case {
  const char* name;
  std::vector<outrec_item> items;
  std::string record;
  uint32_t rrn;
  uint32_t rba;
  std::string expected;
};

// Names the case in failure messages.
void PrintTo(const outrec_case& c, std::ostream* os) { *os << c.name; }

// There is no Z in it, so a byte that strays outside the built record shows against the Z filler.
const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25 bytes

class Outrec : public ::testing::TestWithParam<outrec_case> {};

// Three calls must agree: outrec_length on the size, build_outrec_record on the bytes at a given
// address, and append on the same bytes in the output buffer.
TEST_P(Outrec, BuildsTheRecordFromItsItems) {
  const outrec_case& c = GetParam();
  OutputRig rig;
  ASSERT_TRUE(rig.area_ok);
  set_items(rig.st, c.items);
  // A record right behind ours shows that nothing past ours is read.
  const uint8_t* d = rig.add_record(c.record, c.rrn, c.rba);
  rig.add_record("################");
  const uint32_t length =
      engine::outrec_length(rig.st.settings.outrec, rig.st.options, static_cast<uint16_t>(c.record.size()));
  EXPECT_EQ(length, c.expected.size());
  // Built behind bytes already in use, which stay, and nothing behind it.
  std::string out(3 + length + 1, 'Z');
  // The builder is given no size, so the space has to be measured with outrec_length first.
  engine::build_outrec_record(rig.st.settings.outrec, rig.st.options, d, engine::d_record(rig.st.area, d),
                              reinterpret_cast<uint8_t*>(out.data()) + 3);
  EXPECT_EQ(out.substr(3, length), c.expected);
  EXPECT_EQ(out.substr(0, 3) + out.substr(3 + length), "ZZZZ");
  // The destination appends it as one record.
  ASSERT_TRUE(rig.st.output.append(d));
  EXPECT_EQ(rig.buffer(), c.expected);
  EXPECT_EQ(rig.st.output.records_written(), 1u);
}

// Length items count the record being built, not the one read: bt_r alone builds 5 bytes, and 5 -
// 8 = -3 is 65533 in 16 bits; with field(1, 20) behind it, 25 - 8 = 17. recl and hl_r leave out
// their own two bytes. A field past the end of the record is blank-filled to its full length, but
// to_end there adds nothing, so recl, to_end(7) and one literal byte on a six-byte line give a
// length word of 1.
INSTANTIATE_TEST_SUITE_P(
    Items, Outrec,
    ::testing::Values(
        outrec_case{
            "ReclCountsAllButItself", {recl(), field(1, 10)}, kAlphabet, 1, 0, bytes({10, 0}) + "ABCDEFGHIJ"},
        outrec_case{"BtrRecordLengthLessEight",
                    {bt_r(), field(1, 20)},
                    kAlphabet,
                    1,
                    0,
                    "00017" + kAlphabet.substr(0, 20)},
        outrec_case{"BtrOfAShortRecordWrapsAround", {bt_r()}, "x", 1, 0, "65533"},
        outrec_case{"HlrHighByteFirst",
                    {hl_r(), field(1, 25), field(1, 25), field(1, 25), field(1, 25), field(1, 25),
                     field(1, 25), field(1, 25), field(1, 25), field(1, 25), field(1, 25), field(1, 25)},
                    kAlphabet,
                    1,
                    0,
                    bytes({0x01, 0x13}) +
                        [] {
                          // Eleven fields of 25 bytes make 275, or 0x0113, the word in front of
                          // them.
                          std::string s;
                          for (int i = 0; i < 11; ++i) s += kAlphabet;
                          return s;
                        }()},
        outrec_case{"RrnAndRbaLowByteFirst",
                    {rrn(), rba()},
                    "r",
                    0x01020304,
                    0xA0B0C0D0,
                    bytes({4, 3, 2, 1, 0xD0, 0xC0, 0xB0, 0xA0})},
        outrec_case{"ArrnFirstRecord", {arrn()}, "r", 1, 0, "000001"},
        outrec_case{"ArrnLargest16Bit", {arrn()}, "r", 65535, 0, "065535"},
        outrec_case{"ArrnKeepsTheLow16Bits", {arrn()}, "r", 65537, 0, "000001"},
        outrec_case{"LiteralsAndCrlf",
                    {literal("<"), field(2, 3), literal(""), literal("123456789012345"), crlf()},
                    "abcdef",
                    1,
                    0,
                    "<bcd123456789012345\r\n"},
        outrec_case{"ToEndCopiesTheLineWithItsCrlf", {to_end(1)}, "line\r\n", 1, 0, "line\r\n"},
        outrec_case{"ToEndFromTheLastByte", {to_end(6), literal("|")}, "line\r\n", 1, 0, "\n|"},
        outrec_case{"ToEndBehindTheRecordGivesNothing",
                    {recl(), to_end(7), literal("|")},
                    "line\r\n",
                    1,
                    0,
                    bytes({1, 0}) + "|"},
        outrec_case{"FieldPastTheEndIsBlankFilled", {field(4, 5), literal("|")}, "ABCDEF", 1, 0, "DEF  |"},
        outrec_case{"FieldWhollyBehindTheRecord", {field(9, 3), literal("|")}, "ABCDEF", 1, 0, "   |"},
        outrec_case{"PositionZeroStartsWithABlank", {field(0, 3)}, "ABCDEF", 1, 0, " AB"},
        outrec_case{"ToEndFromPositionZero", {to_end(0)}, "ABC", 1, 0, " ABC"},
        // The tables that ADDR, KEYO and file type CI stand for.
        outrec_case{"AddrRba", {rba()}, "whatever", 3, 0x0102, bytes({2, 1, 0, 0})},
        outrec_case{"KeyoTwoKeys",
                    {rrn(), field(5, 4), field(20, 3)},
                    kAlphabet,
                    2,
                    0,
                    bytes({2, 0, 0, 0}) + "EFGH" + "TUV"},
        outrec_case{"CiLengthWordBecomesHighFirstWithoutItself",
                    {hl_r(), to_end(3)},
                    bytes({7, 0}) + "ABCDE",
                    1,
                    0,
                    bytes({0, 5}) + "ABCDE"}),
    [](const ::testing::TestParamInfo<outrec_case>& param) { return std::string(param.param.name); });

// The OUTREC statement of the evaluation's first sort runs on a 138-byte
// competition record gives an 80-byte text line.
TEST(OutrecLine, EvaluationLineIsEightyBytes) {
  // The item widths are 25 + 1 + 25 + 10 + 4 + 2 + 4 + 7 + 2 = 80.
  OutputRig rig;
  ASSERT_TRUE(rig.area_ok);
  set_items(rig.st, {field(1, 25), literal(" "), field(32, 25), literal("Wk.03  Jg."), field(27, 4),
                     literal("  "), field(89, 4), literal(" Punkte"), crlf()});
  // Dots stay in the bytes that no field names, so a field running one byte too far brings one
  // into the line. The offsets below are one less than the item positions.
  std::string record(138, '.');
  const std::string name = "Mustermann               ";   // 1..25
  const std::string first = "Erika                    ";  // 32..56
  record.replace(0, 25, name);
  record.replace(26, 4, "1990");  // 27..30
  record.replace(31, 25, first);
  record.replace(88, 4, "0815");  // 89..92
  const uint8_t* d = rig.add_record(record);
  ASSERT_TRUE(rig.st.output.append(d));
  const std::string expected = name + " " + first + "Wk.03  Jg." + "1990" + "  " + "0815" + " Punkte\r\n";
  ASSERT_EQ(expected.size(), 80u);
  EXPECT_EQ(rig.buffer(), expected);
}

// A refused append changes neither the buffer nor the count and stores no failure, so the buffer
// can be written out and the same record appended again. With 1,101 bytes in use, 100 more would
// make 1,201, one too many.
TEST(OutrecFit, AppendsAllOrNothing) {
  OutputRig rig(600);  // 1,200-byte buffer
  ASSERT_TRUE(rig.area_ok);
  const uint8_t* d = rig.add_record(std::string(98, 'z'));
  // 1,101 bytes in use: a record of one literal byte, then eleven of 100.
  set_items(rig.st, {literal("x")});
  ASSERT_TRUE(rig.st.output.append(d));
  // The table is read at append time, so the descriptor that gave one byte before now gives 100:
  // two for the length word and 98 of the record.
  set_items(rig.st, {recl(), field(1, 98)});  // 100 bytes per record
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(rig.st.output.append(d));
  ASSERT_EQ(rig.st.output.buffer_fill(), 1101);
  const uint32_t written = rig.st.output.records_written();
  EXPECT_FALSE(rig.st.output.append(d));
  EXPECT_EQ(rig.st.output.buffer_fill(), 1101);
  EXPECT_EQ(rig.st.output.records_written(), written);
  EXPECT_EQ(rig.st.output.failure().code, 0);
  // 1,100 bytes in use: the record fills the buffer exactly.
  OutputRig exact(600);
  ASSERT_TRUE(exact.area_ok);
  set_items(exact.st, {recl(), field(1, 98)});
  const uint8_t* e = exact.add_record(std::string(98, 'z'));
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(exact.st.output.append(e));
  ASSERT_EQ(exact.st.output.buffer_fill(), 1100);
  EXPECT_TRUE(exact.st.output.append(e));
  EXPECT_EQ(exact.st.output.buffer_fill(), 1200);
  EXPECT_EQ(exact.st.output.records_written(), 12u);
}

// No record is placed, since the table and the record's length are enough. recl and the literal
// take 2 + 2 = 4 bytes; to_end(5) adds the length less 4, or nothing below 5.
TEST(OutrecLength, ToEndItemsFollowEachRecord) {
  OutputRig rig;
  ASSERT_TRUE(rig.area_ok);
  set_items(rig.st, {recl(), to_end(5), literal("ab")});
  EXPECT_EQ(engine::outrec_length(rig.st.settings.outrec, rig.st.options, 4),
            4u);  // position 5 behind a 4-byte record
  EXPECT_EQ(engine::outrec_length(rig.st.settings.outrec, rig.st.options, 5), 5u);    // one byte
  EXPECT_EQ(engine::outrec_length(rig.st.settings.outrec, rig.st.options, 80), 80u);  // 76 bytes
}

// Reformatting applies to output-file records only: through append_record
// with the OUTR mark, in the order of the descriptors.
class OutrecOutput : public testing_support::ScratchDir {};

// arrn prints the number kept in the descriptor, so the file shows 1, 3, 5, where counting written
// records would give 1, 2, 3.
TEST_F(OutrecOutput, ArrnCountsRecordsReadNotWritten) {
  OutputRig rig;
  ASSERT_TRUE(rig.area_ok);
  set_items(rig.st, {arrn(), literal("-"), field(1, 1), crlf()});
  // Records 2 and 4 were dropped by selection: only 1, 3 and 5 remain.
  rig.add_record("a\r\n", 1, 0);
  // Lines of three bytes put record 3 at byte 6 of the input, the dropped record 2 counted in.
  rig.add_record("c\r\n", 3, 6);
  rig.add_record("e\r\n", 5, 12);
  rig.destination();
  ASSERT_TRUE(rig.write_pass()) << rig.st.output.failure().code;
  EXPECT_EQ(testing_support::read_file("OUT"), "000001-a\r\n000003-c\r\n000005-e\r\n\x1A");
}

}  // namespace
