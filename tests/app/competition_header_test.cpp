// The own header of a competition file: what is read from it and how it
// sets up the first run.
#include "app/competition_header.h"

#include <string>

#include "platform/faulty_dos.h"
#include "platform/posix_dos.h"
#include "tests/app/dbf_fixture.h"
#include "tests/support/test_support.h"

namespace {

using evaluation::competition_header;
using evaluation::first_run_layout;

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
      {0, 0, true, 0, "its records are 0 bytes long, not 138"},
  };
  for (const auto& c : cases) {
    competition_header header;
    header.header_length = c.header_length;
    header.record_length = c.record_length;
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

class HeaderFile : public testing_support::ScratchDir {};

TEST_F(HeaderFile, WordsAreReadLittleEndianAndTheFileIsClosed) {
  std::string bytes = app_testing::sample_competition(3);
  app_testing::put_word(bytes, 8, 0x0361);  // 865
  app_testing::put_word(bytes, 10, 0x1234);
  bytes[29] = '\x03';
  testing_support::write_file("WKN3.dbf", bytes);
  dos::faulty_services services;
  competition_header header;
  ASSERT_TRUE(evaluation::read_competition_header(services, "wkn3.DBF", header));
  EXPECT_EQ(header.header_length, 865);
  EXPECT_EQ(header.record_length, 0x1234);
  EXPECT_EQ(header.language_driver, 3);
  EXPECT_EQ(services.calls(dos::service_call::open), services.calls(dos::service_call::close));
  EXPECT_EQ(testing_support::read_file("WKN3.dbf"), bytes);
}

TEST_F(HeaderFile, AMissingShortOrUnreadableFileHasNoHeader) {
  testing_support::write_file("SHORT.dbf", std::string(31, '\x03'));
  testing_support::write_file("WHOLE.dbf", app_testing::sample_competition(4));
  competition_header header;
  dos::posix_services posix;
  EXPECT_FALSE(evaluation::read_competition_header(posix, "MISSING.dbf", header));
  EXPECT_FALSE(evaluation::read_competition_header(posix, "SHORT.dbf", header));
  dos::faulty_services failing;
  failing.fail_nth(dos::service_call::read, 1);
  EXPECT_FALSE(evaluation::read_competition_header(failing, "WHOLE.dbf", header));
  EXPECT_EQ(failing.calls(dos::service_call::close), 1);
  dos::faulty_services short_read;
  short_read.short_nth(dos::service_call::read, 1, 12);
  EXPECT_FALSE(evaluation::read_competition_header(short_read, "WHOLE.dbf", header));
}

}  // namespace
