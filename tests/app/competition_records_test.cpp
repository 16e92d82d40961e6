// What the records of a competition file are looked at for before its
// first run: text in the spare bytes of a wide field, and UTF-8 text in a
// file that names no code page.
#include "app/competition_records.h"

#include <string>
#include <vector>

#include "platform/faulty_dos.h"
#include "platform/posix_dos.h"
#include "tests/support/test_support.h"

namespace {

using evaluation::first_run_layout;
using evaluation::utf8_kind;

TEST(Utf8Kind, ValidSequencesAndTheirCutEndAreUtf8) {
  const struct {
    const char* bytes;
    utf8_kind kind;
  } cases[] = {
      {"Schulz, Anna   ", utf8_kind::ascii},
      {"", utf8_kind::ascii},
      {"Sch\xC3\xBCtz, J\xC3\xB6rg", utf8_kind::multibyte},
      {"\xE2\x82\xAC \xF0\x9F\x8F\x83", utf8_kind::multibyte},  // three and four bytes
      {"Gro\xC3", utf8_kind::multibyte},                        // cut at the end
      {"\xE2\x82", utf8_kind::multibyte},
      {"Sch\x81tz", utf8_kind::invalid},  // CP850
      {"M\xFCller", utf8_kind::invalid},  // CP1252
      {"\xC3\xBC\x81", utf8_kind::invalid},
      {"\xC3 x", utf8_kind::invalid},            // cut inside the text
      {"\xC0\xAF", utf8_kind::invalid},          // overlong
      {"\xED\xA0\x80", utf8_kind::invalid},      // a surrogate
      {"\xF4\x90\x80\x80", utf8_kind::invalid},  // beyond U+10FFFF
      {"\xF8\x88\x80\x80\x80", utf8_kind::invalid},
  };
  for (const auto& c : cases) {
    const std::string text = c.bytes;
    EXPECT_EQ(evaluation::utf8_kind_of(reinterpret_cast<const uint8_t*>(text.data()), text.size()), c.kind)
        << text;
  }
}

class CompetitionRecords : public testing_support::ScratchDir {
 protected:
  // A file of records in the fixed layout behind a header of 100 bytes;
  // each record given as (mark, name, club), the rest blank.
  struct record {
    char mark;
    std::string name, club;
  };
  static std::string file_of(const std::vector<record>& records, size_t record_length = 138,
                             size_t name_length = 25) {
    std::string bytes(100, '\0');
    for (const record& r : records) {
      std::string data(record_length, ' ');
      data[0] = r.mark;
      data.replace(1, r.name.size(), r.name);
      data.replace(1 + name_length + 5, r.club.size(), r.club);
      bytes += data;
    }
    return bytes + "\x1A";
  }
  static first_run_layout layout(size_t record_length = 138) {
    first_run_layout l;
    l.bypass = 100;
    l.record_length = static_cast<uint16_t>(record_length);
    return l;
  }
};

TEST_F(CompetitionRecords, TheTextOfNamesAndClubsDecidesForUtf8) {
  const struct {
    const char* what;
    std::vector<record> records;
    bool utf8;
  } cases[] = {
      {"UTF-8", {{' ', "Sch\xC3\xBCtz, Lea", "TSV"}, {' ', "Ott, Ida", "SC M\xC3\xBChle"}}, true},
      {"ASCII only", {{' ', "Ott, Ida", "TSV"}}, false},
      {"code page 850", {{' ', "Sch\x81tz, Lea", "TSV"}}, false},
      {"UTF-8 and one other byte", {{' ', "Sch\xC3\xBCtz, Lea", "TSV"}, {' ', "Ott, Ida", "Bl\x84"}}, false},
      // A deleted record is not shown: its bytes do not count.
      {"a deleted record", {{' ', "Sch\xC3\xBCtz, Lea", "TSV"}, {'*', "M\x81ller", ""}}, true},
      // A sequence cut by the field's width.
      {"cut at the width",
       {{' ', "Sch\xC3\xBCtz, Lea", "TSV"}, {' ', "Ott", "Turnverein Gro\xC3\x9F-Gera-Os\xC3"}},
       true},
      {"no records", {}, false},
  };
  dos::posix_services services;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::write_file("WKN3.dbf", file_of(c.records));
    const evaluation::records_check check = evaluation::check_records(services, "WKN3.dbf", layout(), true);
    EXPECT_FALSE(check.read_failed);
    EXPECT_EQ(check.utf8, c.utf8);
    EXPECT_EQ(check.spare_record, 0u);
    // Not asked, not said.
    EXPECT_FALSE(evaluation::check_records(services, "WKN3.dbf", layout(), false).utf8);
  }
}

TEST_F(CompetitionRecords, TextInTheSpareBytesOfAWideFieldIsFoundByRecord) {
  // NAME of 30 bytes: records of 143 bytes, VEREIN behind it.
  first_run_layout wide = layout(143);
  wide.fields[evaluation::name_field].length = 30;
  for (unsigned f = evaluation::year_field; f < evaluation::kFieldsRead; ++f)
    wide.fields[f].position = static_cast<uint16_t>(wide.fields[f].position + 5);
  const std::string long_name = "Leutheusser-Schnarrenberg, Anna";  // 31 bytes: its last one is cut
  const struct {
    const char* what;
    std::vector<record> records;
    uint32_t spare_record;
  } cases[] = {
      {"blank", {{' ', "Ott, Ida", "TSV"}, {' ', "Kurz, Bo", "SC"}}, 0},
      {"text in the third", {{' ', "Ott, Ida", "TSV"}, {' ', "Kurz, Bo", "SC"}, {' ', long_name, "SC"}}, 3},
      {"only in a deleted one", {{'*', long_name, "TSV"}, {' ', "Kurz, Bo", "SC"}}, 0},
  };
  dos::posix_services services;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<record> records = c.records;
    for (record& r : records) r.name = r.name.substr(0, 30);
    testing_support::write_file("WKN4.dbf", file_of(records, 143, 30));
    const evaluation::records_check check = evaluation::check_records(services, "WKN4.dbf", wide, false);
    EXPECT_EQ(check.spare_record, c.spare_record);
    if (c.spare_record != 0) {
      EXPECT_EQ(check.spare_field, evaluation::name_field);
    }
  }
  // Records beyond one read's block are looked at too.
  std::vector<record> many(20000, record{' ', "Ott, Ida", "TSV"});
  many.push_back({' ', long_name.substr(0, 30), "TSV"});
  testing_support::write_file("WKN4.dbf", file_of(many, 143, 30));
  EXPECT_EQ(evaluation::check_records(services, "WKN4.dbf", wide, false).spare_record, 20001u);
  // A read that fails is said, and nothing is concluded.
  dos::faulty_services failing;
  failing.fail_nth(dos::service_call::read_large_at, 1);
  const evaluation::records_check failed = evaluation::check_records(failing, "WKN4.dbf", wide, true);
  EXPECT_TRUE(failed.read_failed);
  EXPECT_FALSE(failed.utf8);
  EXPECT_EQ(failing.calls(dos::service_call::open), failing.calls(dos::service_call::close));
}

}  // namespace
