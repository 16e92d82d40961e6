// Damaged dBASE input fails the run with a status that says so: a DB3
// header length too small for the header (250), data that ends before the
// record count of the file's header (251). Sound files read as before.
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/status_codes.h"
#include "tests/engine/output/dbase_files.h"
#include "tests/support/test_support.h"

namespace {

using output_testing::dbase3_file;
using output_testing::dbf_field;
using testing_support::file_exists;
using testing_support::read_file;
using testing_support::sort_run;
using testing_support::write_file;

const std::vector<dbf_field> kFields = {{"NAME", 'C', 6}, {"PTS", 'N', 3}};
const std::vector<std::vector<std::string>> kRecords = {{"Anna", " 17"}, {"Bernd", "  4"}, {"Carl", " 11"}};

std::string db3(uint32_t stated = 3) { return dbase3_file(kFields, kRecords, stated); }

// A copy of s with the 16-bit word at offset replaced.
std::string with_word(std::string s, size_t offset, uint16_t value) {
  s[offset] = static_cast<char>(value & 0xFF);
  s[offset + 1] = static_cast<char>(value >> 8);
  return s;
}

std::string dbi(uint16_t stated, int records) {
  std::string h(521, ' ');
  h[0] = 2;
  h[1] = static_cast<char>(stated & 0xFF);
  h[2] = static_cast<char>(stated >> 8);
  h[6] = 5;
  h[7] = 0;
  h[8] = 0x0D;
  for (int i = 0; i < records; ++i) h += " REC" + std::to_string(i);
  return h + "\x1A";
}

struct damage_case {
  const char* name;
  std::string control;
  std::string first;   // the first input file
  std::string second;  // a second one, when not empty
  uint16_t status;
};

void PrintTo(const damage_case& c, std::ostream* os) { *os << c.name; }

class DamagedDbase : public testing_support::ScratchDir, public ::testing::WithParamInterface<damage_case> {};

TEST_P(DamagedDbase, FailsTheRunAndLeavesNoOutput) {
  const damage_case& c = GetParam();
  write_file("A.DBF", c.first);
  std::string inputs = "A.DBF";
  if (!c.second.empty()) {
    write_file("B.DBF", c.second);
    inputs += "+B.DBF";
  }
  const auto r = sort_run(inputs, "OUT.DBF", c.control);
  EXPECT_EQ(r.status, c.status);
  EXPECT_FALSE(file_exists("OUT.DBF"));
  EXPECT_EQ(read_file("A.DBF"), c.first);
  EXPECT_TRUE(testing_support::temporaries_left().empty());
}

const std::string kDb3 = "FILETYPE (DB3)";
const std::string kDb3Sorted = "FILETYPE (DB3) S(2,6,C,D)";

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedDbase,
    ::testing::Values(
        // The header length word (offset 8): 0 would put the record count
        // over the first record's bytes 4 to 7.
        damage_case{"HeaderLengthZero", kDb3, with_word(db3(), 8, 0), "", engine::status::kHeaderTooShort},
        damage_case{"HeaderLengthBelowTheFixedHeader", kDb3Sorted, with_word(db3(), 8, 32), "",
                    engine::status::kHeaderTooShort},
        // A record length (offset 10) larger than the whole file: no record
        // is complete, although the header states three.
        damage_case{"RecordLengthBeyondTheFile", kDb3, with_word(db3(), 10, 5000), "",
                    engine::status::kRecordsMissing},
        damage_case{"FewerRecordsThanStated", kDb3, db3(99), "", engine::status::kRecordsMissing},
        damage_case{"FewerRecordsThanStatedSorted", kDb3Sorted, db3(4), "", engine::status::kRecordsMissing},
        damage_case{"AnEndByteBeforeTheStatedRecords", kDb3,
                    db3().substr(0, 32 + 64 + 1 + 10) + "\x1A" + db3().substr(32 + 64 + 1 + 11), "",
                    engine::status::kRecordsMissing},
        damage_case{"TheSecondFileOfTheListIsShort", kDb3, db3(), db3(7), engine::status::kRecordsMissing},
        damage_case{"TheSecondFileHasNoHeader", kDb3, db3(), "xy", engine::status::kReadInput},
        damage_case{"DbiWithFewerRecordsThanStated", "FILETYPE (DBI)", dbi(9, 2), "",
                    engine::status::kRecordsMissing}),
    [](const ::testing::TestParamInfo<damage_case>& param) { return std::string(param.param.name); });

class SoundDbase : public testing_support::ScratchDir {};

TEST_F(SoundDbase, FilesThatHoldTheirStatedRecordsReadAsBefore) {
  const struct {
    const char* name;
    std::string control;
    std::string input;
    int16_t count;
    // clang-format off
  } rows[] = {
      {"AllStated", kDb3, db3(3), 3},
      {"MoreThanStated", kDb3, db3(2), 3},  // the rest is read as it comes
      {"NoneStatedNoneThere", kDb3, dbase3_file(kFields, {}, 0), 0},
      {"ALimitEndsReadingEarly", kDb3 + " LIMI (2)", db3(3), 2},
      {"TheSmallestHeader", kDb3, dbase3_file({}, {}, 0), 0},
      {"Dbi", "FILETYPE (DBI)", dbi(2, 2), 2},
  };
  // clang-format on
  for (const auto& r : rows) {
    write_file("IN.DBF", r.input);
    const auto result = sort_run("IN.DBF", "OUT.DBF", r.control);
    EXPECT_EQ(result.status, 0) << r.name;
    EXPECT_EQ(result.count, r.count) << r.name;
    EXPECT_TRUE(file_exists("OUT.DBF")) << r.name;
  }
}

}  // namespace
