// Which key tables order records consistently (and so may be merged by
// the total order), per key type and file type.
#include "engine/records/weak_order.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/settings.h"

namespace {

// A table of key tables is run through comparison_is_weak_order, and the yes or no answer is
// compared with the one in the row. The test copies a row's file type, record length and keys into
// new run_settings and asks once; no records are compared, so the answer rests on the settings
// alone. A key_spec is one key as a row writes it, copied field by field into the settings' key
// table.
struct key_spec {
  uint16_t position;
  uint16_t length;  // 0: #position
  engine::key_type_index type;
  bool descending = false;
};

struct order_case {
  const char* name;
  engine::file_type_index file_type;
  // 0 in the rows whose file type is given no fixed length, such as TXT, TAB, RV and BT.
  uint16_t record_length;
  std::vector<key_spec> keys;
  // The expected answer. A false row describes keys that still compare, but whose results may not
  // be relied on as one consistent order.
  bool weak_order;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// order_case; without it a failure would print the parameter as raw bytes.
void PrintTo(const order_case& c, std::ostream* os) { *os << c.name; }

class WeakOrderTest : public ::testing::TestWithParam<order_case> {};

TEST_P(WeakOrderTest, DecidesFromTheKeysAndTheFileType) {
  const order_case& c = GetParam();
  engine::run_settings settings;
  settings.file_type = c.file_type;
  settings.record_length = c.record_length;
  // Keys are stored first and counted afterwards; the NoKeys row skips the loop and sets a count
  // of 0.
  for (size_t i = 0; i < c.keys.size(); ++i)
    settings.keys.at(i) = {c.keys[i].position, c.keys[i].length, c.keys[i].type, c.keys[i].descending};
  ASSERT_TRUE(settings.keys.set_count(static_cast<uint16_t>(c.keys.size())));
  EXPECT_EQ(engine::comparison_is_weak_order(settings), c.weak_order);
}

using engine::kALP, engine::kALT, engine::kBIN, engine::kBR1, engine::kBR6, engine::kC, engine::kDFP,
    engine::kDP, engine::kE, engine::kI, engine::kN, engine::kP, engine::kSP, engine::kT, engine::kW,
    engine::kZ;

// Rows come in contrasts that show what decides. BIN is consistent in FIX records but not in TXT
// lines; C fails in a TAB file where ALP and ALT hold. An N key of 25 bytes passes in TXT and one
// of 26 does not, yet 40 bytes pass in FIX records of 60. One bad key spoils the table: C and ALP
// are fine in text lines, but the BIN key behind them turns the answer to false. The DB3 keys lie
// end to end, from byte 1 to byte 39 of 138.
INSTANTIATE_TEST_SUITE_P(
    Keys, WeakOrderTest,
    ::testing::Values(
        order_case{"CharacterKeysOfTextLines", engine::kTXT, 0, {{60, 4, kC, true}, {1, 15, kC, true}}, true},
        order_case{"CharacterKeyOfADelimitedField", engine::kTXT, 0, {{3, 0, kC}}, true},
        order_case{"CharacterKeyOfATabFile", engine::kTAB, 0, {{5, 4, kC}}, false},
        order_case{
            "AlphabeticAndCollatedKeysOfATabFile", engine::kTAB, 0, {{5, 4, kALP}, {1, 0, kALT}}, true},
        order_case{"FloatingPointKeysOfTextLines", engine::kTXT, 0, {{1, 4, kSP}, {2, 0, kDP, true}}, true},
        order_case{"BinaryKeyOfFixedRecords", engine::kFIX, 20, {{3, 4, kBIN, true}}, true},
        order_case{"EveryLayoutKeyOfDbaseRecords",
                   engine::kDB3,
                   138,
                   {{1, 2, kBIN},
                    {3, 6, kBR6},
                    {9, 4, kBR1},
                    {13, 4, kDFP},
                    {17, 8, kE},
                    {25, 4, kI},
                    {29, 3, kP},
                    {32, 3, kT},
                    {35, 2, kW},
                    {37, 3, kZ}},
                   true},
        order_case{"LayoutKeyBehindTheSlotPrefix", engine::kMR, 30, {{5, 4, kI}}, true},
        order_case{"BinaryKeyOfTextLines", engine::kTXT, 0, {{3, 4, kBIN}}, false},
        order_case{"PackedKeyOfLengthPrefixedRecords", engine::kRV, 0, {{1, 3, kP}}, false},
        order_case{"ZonedKeyOfADelimitedFieldInFixedRecords", engine::kFIX, 20, {{2, 0, kZ}}, false},
        order_case{"WordKeyOfRecordManagerRecords", engine::kBT, 0, {{1, 2, kW}}, true},
        order_case{
            "IntegerKeysOfTextLinesReadFromTheRecord", engine::kTXT, 0, {{3, 3, kI}, {1, 1, kW}}, true},
        order_case{"IntegerKeyAtPositionZeroOfTextLines", engine::kTXT, 0, {{0, 2, kI}}, false},
        order_case{"WordKeyOfADelimitedField", engine::kTXT, 0, {{2, 0, kW}}, false},
        order_case{"NumericKeyOf25Bytes", engine::kTXT, 0, {{1, 25, kN}}, true},
        order_case{"NumericKeyOf26Bytes", engine::kTXT, 0, {{1, 26, kN}}, false},
        order_case{"NumericKeyOf40BytesOfFixedRecords", engine::kFIX, 60, {{1, 40, kN}}, true},
        order_case{"NumericKeyOfADelimitedField", engine::kTXT, 0, {{2, 0, kN}}, false},
        order_case{"OneInconsistentKeyAmongGoodOnes",
                   engine::kTXT,
                   0,
                   {{1, 4, kC}, {5, 2, kALP}, {7, 2, kBIN, true}},
                   false},
        order_case{"NoKeys", engine::kTXT, 0, {}, true}),
    [](const ::testing::TestParamInfo<order_case>& p) { return std::string(p.param.name); });

}  // namespace
