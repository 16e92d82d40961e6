// Record selection by INCL and OMIT condition lists, and the compaction of
// the descriptor table.
#include "engine/input/selection.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/descriptor.h"
#include "engine/run_control.h"
#include "tests/support/state_builder.h"
#include "tests/support/test_support.h"

namespace {

using engine::condition_entry;
using bytes = std::string;

condition_entry compare_entry(uint16_t position, uint16_t length, engine::key_type_index type,
                              engine::comparison_index comparison, const bytes& literal,
                              uint16_t literal_length) {
  condition_entry e;
  e.entry_type = engine::kCondCompare;
  e.position = position;
  e.length = length;
  e.key_type = type;
  e.comparison = comparison;
  std::memcpy(e.literal, literal.data(), std::min<size_t>(literal.size(), sizeof e.literal));
  e.literal_length = literal_length;
  return e;
}
// A character constant as the statement stores it.
condition_entry text_entry(uint16_t position, uint16_t length, engine::key_type_index type,
                           engine::comparison_index comparison, const bytes& text) {
  return compare_entry(position, length, type, comparison, text, static_cast<uint16_t>(text.size()));
}
condition_entry op(engine::condition_entry_type kind) {
  condition_entry e;
  e.entry_type = kind;
  return e;
}

// Most tests go through select: load fills chunk 0 and the descriptor table, conditions stores the
// list, evaluate_selection drops descriptors, and kept reads what is left. All of it works on one
// rig, so within a test a mark set by one call is still there for the next.
class Selection : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig.init_ok);
    ASSERT_TRUE(rig.allocate());
  }
  void TearDown() override { engine::finish_run(rig.run(), st.settings, st.area, st.status); }

  // Places the records one after another into the first chunk and builds
  // their descriptors as the fill does.
  void load(const std::vector<bytes>& records) {
    uint8_t* chunk = st.area.chunk_start(0);
    // The records must fit together in chunk 0, and offset has 16 bits. As they lie without gaps,
    // offset also serves as the byte address: three 80-byte lines get offsets and addresses 0, 80
    // and 160 and record numbers 1, 2 and 3.
    uint16_t offset = 0;
    for (size_t k = 0; k < records.size(); ++k) {
      const auto length = static_cast<uint16_t>(records[k].size());
      std::memcpy(chunk + offset, records[k].data(), length);
      engine::write_descriptor(engine::descriptor_at(st.area, static_cast<uint16_t>(k)), offset,
                               st.area.chunks[0].segment, length, static_cast<uint32_t>(k + 1), offset);
      offset = static_cast<uint16_t>(offset + length);
    }
    // Counted in bytes, not entries. Setting it here is what lets select be called again after a
    // selection has shrunk the table.
    st.pass.descriptors_used = static_cast<uint16_t>(records.size() * engine::kDescriptorSize);
  }

  void conditions(uint8_t statement, std::initializer_list<condition_entry> entries) {
    // Sets this mark without taking back the other statement's; a test that goes from INCL to OMIT
    // does that itself.
    st.settings.marks.set(statement);
    uint16_t n = 0;
    for (const condition_entry& e : entries) st.settings.conditions.at(n++) = e;
    // The count ends the list, so entries left over from a longer earlier list do not take part.
    st.settings.conditions.set_count(n);
  }

  // Record numbers of the descriptors left, in table order.
  std::vector<uint32_t> kept() {
    std::vector<uint32_t> rrns;
    for (uint16_t k = 0; k < st.pass.count(); ++k) {
      rrns.push_back(engine::d_rrn(engine::descriptor_at(st.area, k)));
    }
    return rrns;
  }

  std::vector<uint32_t> select(const std::vector<bytes>& records, uint8_t statement,
                               std::initializer_list<condition_entry> entries) {
    load(records);
    conditions(statement, entries);
    engine::evaluate_selection(st.settings, st.area, st.pass);
    EXPECT_EQ(st.status.code, 0);
    return kept();
  }

  testing_support::engine_rig rig;
  // Must stay declared after rig: members are initialized in declaration order, and st refers into
  // rig.
  engine::engine_state& st = rig.st;
};

// points must be three characters to keep the line at 80 bytes. Index 67 is position 68 in a
// condition, which counts from 1.
bytes line_with_points(const char* points) {
  bytes line(78, '.');
  line.replace(67, 3, points);
  return line + "\r\n";
}

TEST_F(Selection, OmitDropsExactlyTheLinesWithZeroPoints) {
  const std::vector<bytes> lines = {line_with_points("  0"), line_with_points(" 10"), line_with_points("  0"),
                                    line_with_points("100"), line_with_points(" 0 "), line_with_points("000"),
                                    line_with_points("  0")};
  const std::vector<uint32_t> rrns =
      select(lines, engine::kStmtOmit, {text_entry(68, 3, engine::kC, engine::kEQ, "  0")});
  EXPECT_EQ(rrns, (std::vector<uint32_t>{2, 4, 5, 6}));
  // The kept descriptors still point at their own records and keep their
  // record numbers and byte addresses.
  for (uint16_t k = 0; k < st.pass.count(); ++k) {
    const uint8_t* d = engine::descriptor_at(st.area, k);
    const uint32_t rrn = engine::d_rrn(d);
    // The lines are 80 bytes long, so record 4 must still carry address 240 after moving up to
    // slot 1.
    EXPECT_EQ(engine::d_rba(d), (rrn - 1) * 80);
    EXPECT_EQ(engine::d_length(d), 80);
    EXPECT_EQ(bytes(reinterpret_cast<const char*>(engine::d_record(st.area, d)), 80), lines[rrn - 1]);
  }
}

// With length 0 the position counts delimited fields, and "a,b" has no fifth one, so the operand
// is empty. Empty is less than "X", hence NE, LT and LE hold and the other three do not.
TEST_F(Selection, MissingDelimitedFieldComparesAsAnEmptyField) {
  struct expectation {
    engine::comparison_index comparison;
    bool holds;
  };
  // The non-empty literal is the greater operand.
  const expectation cases[] = {{engine::kEQ, false}, {engine::kNE, true}, {engine::kGT, false},
                               {engine::kGE, false}, {engine::kLT, true}, {engine::kLE, true}};
  for (engine::key_type_index type : {engine::kC, engine::kALP}) {
    for (const expectation& c : cases) {
      const std::vector<uint32_t> rrns =
          select({"a,b\r\n"}, engine::kStmtIncl, {text_entry(5, 0, type, c.comparison, "X")});
      EXPECT_EQ(rrns.size(), c.holds ? 1u : 0u)
          << "type " << int(type) << " comparison " << int(c.comparison);
    }
  }
}

TEST_F(Selection, EqualPrefixMakesTheLongerFieldGreater) {
  // Positions 68 to 71 hold "  0x". At length 4 the first three characters equal the literal and
  // the extra x makes the field greater; at length 3 the field is "  0" and equal.
  const bytes record = bytes(67, '.') + "  0x";
  EXPECT_TRUE(
      select({record}, engine::kStmtIncl, {text_entry(68, 4, engine::kC, engine::kEQ, "  0")}).empty());
  EXPECT_EQ(select({record}, engine::kStmtIncl, {text_entry(68, 4, engine::kC, engine::kGT, "  0")}).size(),
            1u);
  EXPECT_EQ(select({record}, engine::kStmtIncl, {text_entry(68, 3, engine::kC, engine::kEQ, "  0")}).size(),
            1u);
}

TEST_F(Selection, ConnectorsApplyInPostfixOrder) {
  // Record k holds T or F at positions 1..3 for the truth of a, b and c.
  std::vector<bytes> records;
  // The bits 4, 2 and 1 of k give a, b and c, so the eight records cover all combinations, and
  // record k + 1 belongs to k: k = 4 gives TFF, record 5.
  for (int k = 0; k < 8; ++k) {
    records.push_back(bytes{k & 4 ? 'T' : 'F', k & 2 ? 'T' : 'F', k & 1 ? 'T' : 'F'});
  }
  const condition_entry a = text_entry(1, 1, engine::kC, engine::kEQ, "T");
  const condition_entry b = text_entry(2, 1, engine::kC, engine::kEQ, "T");
  const condition_entry c = text_entry(3, 1, engine::kC, engine::kEQ, "T");
  const condition_entry OR = op(engine::kCondOr);
  const condition_entry AND = op(engine::kCondAnd);
  std::vector<uint32_t> left, right;
  // Works out the expected records with C++ operators, independently of the engine: left is 4, 6
  // and 8, right is 4 to 8. As the two differ, a wrong grouping fails a check.
  for (int k = 0; k < 8; ++k) {
    const bool x = k & 4, y = k & 2, z = k & 1;
    if ((x || y) && z) left.push_back(static_cast<uint32_t>(k + 1));
    if (x || (y && z)) right.push_back(static_cast<uint32_t>(k + 1));
  }
  // (a OR b AND c) is a, b, OR, c, AND: (a OR b) AND c. A record with a
  // true and c false (T F F, record 5) is dropped.
  EXPECT_EQ(select(records, engine::kStmtIncl, {a, b, OR, c, AND}), left);
  // (a OR (b AND c)) is a, b, c, AND, OR.
  EXPECT_EQ(select(records, engine::kStmtIncl, {a, b, c, AND, OR}), right);
  // With OMIT the same list drops what INCL keeps.
  std::vector<uint32_t> rest;
  for (uint32_t k = 1; k <= 8; ++k) {
    if (std::find(left.begin(), left.end(), k) == left.end()) rest.push_back(k);
  }
  // The mark set by the two calls above persists; without this line both INCL and OMIT would be
  // given for the next one.
  st.settings.marks.set(engine::kStmtIncl, false);
  EXPECT_EQ(select(records, engine::kStmtOmit, {a, b, OR, c, AND}), rest);
}

TEST_F(Selection, ListFalseForEveryRecordLeavesNoDescriptors) {
  std::vector<bytes> records(40, "ABC");
  EXPECT_TRUE(select(records, engine::kStmtIncl, {text_entry(1, 3, engine::kC, engine::kEQ, "XYZ")}).empty());
  EXPECT_EQ(st.pass.descriptors_used, 0);
  // The next pass is selected afresh.
  EXPECT_EQ(
      select({"XYZ", "ABC", "XYZ"}, engine::kStmtIncl, {text_entry(1, 3, engine::kC, engine::kEQ, "XYZ")}),
      (std::vector<uint32_t>{1, 3}));
}

TEST_F(Selection, CompactionKeepsTheKeptDescriptorsInOrder) {
  constexpr uint16_t n = 8;
  // Runs through all 256 ways to keep or drop eight descriptors. Pattern 5 has bits 0 and 2 set,
  // so slots 0 and 2 are kept and must end up in slots 0 and 1.
  for (unsigned pattern = 0; pattern < (1u << n); ++pattern) {
    std::vector<bytes> originals;
    for (uint16_t k = 0; k < n; ++k) {
      uint8_t* d = engine::descriptor_at(st.area, k);
      // Offset, length, record number and address all differ from slot to slot, so a descriptor
      // copied in part or from the wrong slot shows.
      engine::write_descriptor(d, static_cast<uint16_t>(100 * k), st.area.chunks[0].segment,
                               static_cast<uint16_t>(k + 1), k + 1u, 1000u + k);
      d[15] = static_cast<uint8_t>(0xA0 + k);  // the spare byte moves with the descriptor
      d[engine::desc::selected] = (pattern >> k) & 1 ? 1 : 0;
      // Saved after the flag and the spare byte are set, so that all 16 bytes can be compared. The
      // explicit length is needed because descriptors contain zero bytes.
      if (d[engine::desc::selected]) originals.emplace_back(reinterpret_cast<const char*>(d), 16);
    }
    // Set anew for each pattern, since compaction lowers it to the kept entries.
    st.pass.descriptors_used = n * engine::kDescriptorSize;
    engine::compact_descriptors(st.area, st.pass);
    ASSERT_EQ(st.pass.descriptors_used, originals.size() * engine::kDescriptorSize) << pattern;
    for (uint16_t k = 0; k < originals.size(); ++k) {
      EXPECT_EQ(bytes(reinterpret_cast<const char*>(engine::descriptor_at(st.area, k)), 16), originals[k])
          << "pattern " << pattern << " slot " << k;
    }
  }
}

TEST_F(Selection, ConvertedConstantsAgainstFieldsOfTheirEncoding) {
  using namespace engine;
  const auto i2 = [](int v) {
    return bytes{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
  };
  // I constant 300 (bytes 2C 01) against 2-byte fields, all six comparisons.
  const std::vector<bytes> fields = {i2(299), i2(300), i2(301), i2(-1), i2(40000)};
  // The fields are read as signed: 40000 is 0x9C40 and counts as 40000 - 65536 = -25536. LT
  // therefore keeps records 1, 4 and 5, where an unsigned reading would keep record 1 alone.
  const int signed_values[] = {299, 300, 301, -1, 40000 - 65536};
  const engine::comparison_index comparisons[] = {kEQ, kNE, kGT, kGE, kLT, kLE};
  for (engine::comparison_index comparison : comparisons) {
    std::vector<uint32_t> expected;
    for (uint32_t k = 0; k < fields.size(); ++k) {
      const int v = signed_values[k];
      const bool holds = comparison == kEQ   ? v == 300
                         : comparison == kNE ? v != 300
                         : comparison == kGT ? v > 300
                         : comparison == kGE ? v >= 300
                         : comparison == kLT ? v < 300
                                             : v <= 300;
      if (holds) expected.push_back(k + 1);
    }
    EXPECT_EQ(select(fields, kStmtIncl, {compare_entry(1, 2, kI, comparison, i2(300), 3)}), expected)
        << "comparison " << int(comparison);
  }
  // I against a 4-byte field reads 4 bytes of the constant.
  EXPECT_EQ(select({bytes("\x2C\x01\x00\x00", 4), bytes("\x2C\x01\x01\x00", 4)}, kStmtIncl,
                   {compare_entry(1, 4, kI, kEQ, bytes("\x2C\x01\x00\x00", 4), 3)}),
            (std::vector<uint32_t>{1}));

  // SP constant 10 against 1, 10, 1000, -7 and 0.
  const std::vector<bytes> singles = {bytes("\x00\x00\x00\x81", 4), bytes("\x00\x00\x20\x84", 4),
                                      bytes("\x00\x00\x7A\x8A", 4), bytes("\x00\x00\xE0\x83", 4),
                                      bytes(4, '\0')};
  // The explicit length is needed: the literal starts with a zero byte and would otherwise end
  // there.
  const bytes ten("\x00\x00\x20\x84", 4);
  EXPECT_EQ(select(singles, kStmtIncl, {compare_entry(1, 4, kSP, kGT, ten, 2)}), (std::vector<uint32_t>{3}));
  EXPECT_EQ(select(singles, kStmtIncl, {compare_entry(1, 4, kSP, kLE, ten, 2)}),
            (std::vector<uint32_t>{1, 2, 4, 5}));

  // DP constant 1.0 against 1.5, 1.0 and -7.
  const std::vector<bytes> doubles = {bytes("\x00\x00\x00\x00\x00\x00\x40\x81", 8),
                                      bytes("\x00\x00\x00\x00\x00\x00\x00\x81", 8),
                                      bytes("\x00\x00\x00\x00\x00\x00\xE0\x83", 8)};
  const bytes one("\x00\x00\x00\x00\x00\x00\x00\x81", 8);
  EXPECT_EQ(select(doubles, kStmtIncl, {compare_entry(1, 8, kDP, kEQ, one, 3)}), (std::vector<uint32_t>{2}));
  // The last byte of -7 is 0x83 and that of 1.0 is 0x81, so a plain byte comparison from that end
  // would put -7 above; keeping record 3 under LT shows that the sign counts.
  EXPECT_EQ(select(doubles, kStmtIncl, {compare_entry(1, 8, kDP, kLT, one, 3)}), (std::vector<uint32_t>{3}));
}

TEST_F(Selection, LayoutTypeReadsTheConstantAsZeroPastItsStorage) {
  // A constant left as text (BIN through the placeholder type word) against
  // a 20-byte field: bytes 15 to 19 of the constant count as zero, never as
  // whatever follows the literal's storage.
  const bytes zeros(18, '\0');
  const bytes equal_field = "AB" + zeros;
  bytes greater_field = equal_field;
  // Byte 19 is the sole difference between the two fields and lies past the literal's storage. EQ
  // keeps record 1 because the constant goes on as zeros there, and GT keeps record 2 because 1
  // exceeds that zero.
  greater_field[19] = '\x01';
  const condition_entry eq = text_entry(1, 20, engine::kBIN, engine::kEQ, "AB");
  const condition_entry gt = text_entry(1, 20, engine::kBIN, engine::kGT, "AB");
  EXPECT_EQ(select({equal_field, greater_field}, engine::kStmtIncl, {eq}), (std::vector<uint32_t>{1}));
  EXPECT_EQ(select({equal_field, greater_field}, engine::kStmtIncl, {gt}), (std::vector<uint32_t>{2}));
}

TEST_F(Selection, NoRecordsInThePass) {
  // load writes no descriptor here and sets the used size to 0, so the evaluation has to cope with
  // an empty table.
  EXPECT_TRUE(select({}, engine::kStmtIncl, {text_entry(1, 1, engine::kC, engine::kEQ, "A")}).empty());
  EXPECT_EQ(st.pass.descriptors_used, 0);
}

}  // namespace
