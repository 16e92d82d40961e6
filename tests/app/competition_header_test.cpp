// The own header of a competition file: what is read from it and how it
// sets up the first run.
#include "app/competition_header.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/faulty_dos.h"
#include "platform/posix_dos.h"
#include "tests/app/dbf_fixture.h"
#include "tests/support/test_support.h"

namespace {

using evaluation::competition_header;
using evaluation::first_run_layout;

// A header length must leave room for 32 fixed bytes, one 32-byte field descriptor and a
// terminator, so 65 is the smallest accepted value and 64 is refused. The row 0/0 is wrong in both
// lengths and expects the header message, which fixes the order of the two checks: header length
// first, then record length.
TEST(CompetitionHeader, LengthsDecideTheBypassOrRefuseTheFile) {
  const struct {
    uint16_t header_length, record_length;
    bool refused;
    uint16_t bypass;
    const char* reason;
  } cases[] = {
      {866, 138, false, 866, ""},
      {865, 138, false, 865, ""},
      {1200, 138, false, 1200, ""},
      {65, 138, false, 65, ""},
      {64, 138, true, 0, "its header length 64 cannot hold a dBASE header"},
      {0, 138, true, 0, "its header length 0 cannot hold a dBASE header"},
      {866, 140, true, 0, "its records are 140 bytes long, not 138"},
      {866, 0, true, 0, "its records are 0 bytes long, not 138"},
      {0, 0, true, 0, "its header length 0 cannot hold a dBASE header"},
  };
  for (const auto& c : cases) {
    competition_header header;
    header.header_length = c.header_length;
    header.record_length = c.record_length;
    // No field descriptors are supplied here, so the verdict rests on the two lengths alone. An
    // accepted header length becomes the bypass unchanged, even 1200, which is longer than the
    // sample's.
    const first_run_layout layout = evaluation::layout_of(&header);
    EXPECT_EQ(layout.refused, c.refused) << c.header_length << "/" << c.record_length;
    if (!c.refused) {
      EXPECT_EQ(layout.bypass, c.bypass) << c.header_length;
    }
    EXPECT_EQ(layout.reason, c.reason);
  }
  // A header that could not be read leaves the run as designed.
  const first_run_layout unread = evaluation::layout_of(nullptr);
  EXPECT_FALSE(unread.refused);
  EXPECT_EQ(unread.bypass, 866);
}

// The sample's fields, as make_season writes them.
std::vector<evaluation::field_descriptor> sample_fields() {
  // The 26 lengths add up to 137; with the deletion flag byte in front of every dBASE record that
  // makes the 138 bytes the first run expects. Changing a length or the order here shifts the
  // positions and messages expected below.
  return {{"NAME", 'C', 25},  {"JAHRGANG", 'N', 4}, {"GESCHL", 'C', 1}, {"VEREIN", 'C', 25},
          {"WKNR", 'N', 2},   {"STARTNR", 'N', 4},  {"DATUM", 'D', 8},  {"ORT", 'C', 18},
          {"PUNKTE", 'N', 3}, {"WERTUNG", 'C', 1},  {"DISZ1", 'N', 3},  {"DISZ2", 'N', 3},
          {"DISZ3", 'N', 3},  {"DISZ4", 'N', 3},    {"DISZ5", 'N', 3},  {"DISZ6", 'N', 3},
          {"DISZ7", 'N', 3},  {"DISZ8", 'N', 3},    {"PLATZ", 'N', 3},  {"RIEGE", 'C', 2},
          {"KLASSE", 'C', 3}, {"GEPRUEFT", 'L', 1}, {"AK", 'C', 3},     {"LIZENZ", 'C', 6},
          {"STATUS", 'C', 2}, {"NATION", 'C', 2}};
}

// Builds a header whose two lengths agree with its fields, so that a test can break one thing at a
// time. For the 26 sample fields this gives 32 + 26 * 32 + 1 = 865 header bytes and a record of
// 138.
competition_header with_fields(std::vector<evaluation::field_descriptor> fields) {
  competition_header header;
  header.header_length = static_cast<uint16_t>(32 + 32 * fields.size() + 1);
  // Starts at 1 for the deletion flag, which has no descriptor of its own.
  header.record_length = 1;
  for (const auto& f : fields) header.record_length = static_cast<uint16_t>(header.record_length + f.length);
  header.fields_read = true;
  // The move comes last because the header length and the loop above still need the list.
  header.fields = std::move(fields);
  return header;
}

first_run_layout layout_for(std::vector<evaluation::field_descriptor> fields) {
  const competition_header header = with_fields(std::move(fields));
  return evaluation::layout_of(&header);
}

TEST(CompetitionHeader, TheFieldsGiveThePositionsOfTheFirstRun) {
  // The sample's layout is the designed run.
  const first_run_layout sample = layout_for(sample_fields());
  EXPECT_FALSE(sample.refused) << sample.reason;
  // The layout counts as designed although its bypass is 865 and not the 866 used when no header
  // could be read: the header length may differ, the record layout may not.
  EXPECT_TRUE(sample.designed());
  EXPECT_EQ(sample.bypass, 865);
  // The same fields with one of 10 bytes in front and ORT moved to the end.
  std::vector<evaluation::field_descriptor> fields = sample_fields();
  fields.insert(fields.begin(), {"VORNAME", 'C', 10});
  const auto ort = std::find_if(fields.begin(), fields.end(), [](const auto& f) { return f.name == "ORT"; });
  // Copied before the erase, which invalidates the iterator and the element it refers to.
  const evaluation::field_descriptor place = *ort;
  fields.erase(ort);
  fields.push_back(place);
  const competition_header moved_header = with_fields(fields);
  const first_run_layout moved = evaluation::layout_of(&moved_header);
  ASSERT_FALSE(moved.refused) << moved.reason;
  EXPECT_FALSE(moved.designed());
  // The sample's 138 bytes plus the 10 of VORNAME; moving ORT does not change the sum.
  EXPECT_EQ(moved.record_length, 148);
  // Positions are 1-based and the deletion flag takes position 1, so the first field starts at 2.
  // VORNAME fills 2 to 11 and NAME follows at 12.
  EXPECT_EQ(moved.positions.name, 12);
  EXPECT_EQ(moved.positions.year, 37);
  EXPECT_EQ(moved.positions.club, 42);
  // Without the move of ORT this would be the sample's 89 + 10 = 99; the 18 bytes of ORT no longer
  // lie in front, which leaves 81.
  EXPECT_EQ(moved.positions.points, 81);
  EXPECT_EQ(moved.positions.rating, 84);
  EXPECT_EQ(moved.positions.place, 148 - 18 + 1);
  // Names are compared without regard to case.
  fields = sample_fields();
  fields[0].name = "name";
  EXPECT_TRUE(layout_for(fields).designed());
}

TEST(CompetitionHeader, AFieldThatDoesNotFitRefusesTheFileByItsName) {
  const struct {
    const char* name;
    char type;
    uint8_t length;
    const char* reason;
  } cases[] = {
      {"PUNKTE", 'N', 4, "its field PUNKTE is N(4), not N(3)"},
      {"PUNKTE", 'C', 3, "its field PUNKTE is C(3), not N(3)"},
      {"NAME", 'C', 30, "its field NAME is C(30), not C(25)"},
      {"WERTUNG", 'L', 1, "its field WERTUNG is L(1), not C(1)"},
      {"VEREIN", 0, 0, "it has no field VEREIN"},  // left out
  };
  for (const auto& c : cases) {
    std::vector<evaluation::field_descriptor> fields;
    // Taken by value, so the row's type and length are written into a copy that is then added to
    // the list.
    for (auto f : sample_fields()) {
      if (f.name == c.name) {
        // Length 0 marks the row that drops its field instead of altering it.
        if (c.length == 0) continue;
        f.type = c.type;
        f.length = c.length;
      }
      fields.push_back(f);
    }
    // The record length is recomputed from the altered fields, so PUNKTE as N(4) gives 139 bytes.
    // The expected reason still names the field, so a misfit field is reported ahead of the record
    // length that follows from it.
    const first_run_layout layout = layout_for(fields);
    EXPECT_TRUE(layout.refused) << c.reason;
    EXPECT_EQ(layout.reason, c.reason);
  }
  // A record length that is not what the fields make.
  competition_header header = with_fields(sample_fields());
  header.record_length = 139;
  EXPECT_EQ(evaluation::layout_of(&header).reason, "its records are 139 bytes long, but its fields make 138");
  // Descriptors without their end.
  header = with_fields(sample_fields());
  // Both flags matter: a header with neither set is judged by its lengths alone, as in the first
  // test, while the unterminated flag turns the missing field list into a refusal.
  header.fields_read = false;
  header.fields_unterminated = true;
  EXPECT_EQ(evaluation::layout_of(&header).reason,
            "its header of 865 bytes holds no end (0Dh) of its field descriptors");
}

class HeaderFile : public testing_support::ScratchDir {};

TEST_F(HeaderFile, WordsAreReadLittleEndianAndTheFileIsClosed) {
  std::string bytes = app_testing::sample_competition(3);
  // The sample's own header length is 866. With 865 the terminator at byte 864 is the very last
  // header byte, the tightest case in which it must still be found.
  app_testing::put_word(bytes, 8, 0x0361);  // 865
  // The two bytes differ, so a reader that swapped them would return 0x3412. Reading accepts this
  // record length as it stands; judging it is left to layout_of.
  app_testing::put_word(bytes, 10, 0x1234);
  bytes[29] = '\x03';
  testing_support::write_file("WKN3.dbf", bytes);
  dos::faulty_services services;
  competition_header header;
  // The name differs from the written file in case alone, so the open has to find it regardless of
  // case.
  ASSERT_TRUE(evaluation::read_competition_header(services, "wkn3.DBF", header));
  EXPECT_EQ(header.header_length, 865);
  EXPECT_EQ(header.record_length, 0x1234);
  EXPECT_EQ(header.language_driver, 3);
  // The 26 descriptors, up to the terminator at byte 864.
  ASSERT_TRUE(header.fields_read);
  ASSERT_EQ(header.fields.size(), 26u);
  EXPECT_EQ(header.fields[0].name, "NAME");
  EXPECT_EQ(header.fields[0].type, 'C');
  EXPECT_EQ(header.fields[0].length, 25);
  EXPECT_EQ(header.fields[25].name, "NATION");
  EXPECT_EQ(services.calls(dos::service_call::open), services.calls(dos::service_call::close));
  EXPECT_EQ(testing_support::read_file("WKN3.dbf"), bytes);
}

TEST_F(HeaderFile, AMissingShortOrUnreadableFileHasNoHeader) {
  // One byte short of the 32-byte fixed part of a header.
  testing_support::write_file("SHORT.dbf", std::string(31, '\x03'));
  testing_support::write_file("WHOLE.dbf", app_testing::sample_competition(4));
  competition_header header;
  dos::posix_services posix;
  EXPECT_FALSE(evaluation::read_competition_header(posix, "MISSING.dbf", header));
  EXPECT_FALSE(evaluation::read_competition_header(posix, "SHORT.dbf", header));
  dos::faulty_services failing;
  failing.fail_nth(dos::service_call::read, 1);
  EXPECT_FALSE(evaluation::read_competition_header(failing, "WHOLE.dbf", header));
  // The file was opened before the read failed, so the handle must be released on this path too.
  EXPECT_EQ(failing.calls(dos::service_call::close), 1);
  dos::faulty_services short_read;
  // The file itself is complete here; a first read that delivers fewer bytes than the fixed part
  // needs counts as a failure as well.
  short_read.short_nth(dos::service_call::read, 1, 12);
  EXPECT_FALSE(evaluation::read_competition_header(short_read, "WHOLE.dbf", header));
  // A file that ends inside its header, or a failing read there: the
  // lengths are known, the fields are not.
  testing_support::write_file("CUT.dbf", app_testing::sample_competition(4).substr(0, 500));
  ASSERT_TRUE(evaluation::read_competition_header(posix, "CUT.dbf", header));
  EXPECT_EQ(header.header_length, 866);
  EXPECT_FALSE(header.fields_read);
  // Descriptors that could not be read in full are not reported as unterminated. That keeps this
  // case apart from the one at the end, which layout_of refuses.
  EXPECT_FALSE(header.fields_unterminated);
  dos::faulty_services second_fails;
  // The first read brings the fixed part with the lengths, the second the descriptors, so a
  // failure here still returns true.
  second_fails.fail_nth(dos::service_call::read, 2);
  ASSERT_TRUE(evaluation::read_competition_header(second_fails, "WHOLE.dbf", header));
  EXPECT_FALSE(header.fields_read);
  EXPECT_EQ(second_fails.calls(dos::service_call::close), 1);
  // A header whose descriptors do not end before its last byte.
  std::string unended = app_testing::sample_competition(4);
  // Byte 864 is 32 + 26 * 32, directly behind the last descriptor, where the terminator stood. The
  // read itself succeeds and returns true; the flag carries the finding on to layout_of.
  unended[864] = 'X';
  testing_support::write_file("UNENDED.dbf", unended);
  ASSERT_TRUE(evaluation::read_competition_header(posix, "UNENDED.dbf", header));
  EXPECT_FALSE(header.fields_read);
  EXPECT_TRUE(header.fields_unterminated);
}

}  // namespace
