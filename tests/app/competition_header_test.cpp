// The own header of a competition file: what is read from it, as it
// stands.
#include "app/competition_header.h"

#include <string>
#include <vector>

#include "platform/faulty_dos.h"
#include "platform/posix_dos.h"
#include "tests/app/dbf_fixture.h"
#include "tests/support/test_support.h"

namespace {

using evaluation::competition_header;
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
  EXPECT_TRUE(header.header_read);
  EXPECT_EQ(header.file_size, bytes.size());
  EXPECT_EQ(header.record_count, app_testing::dword_at(bytes, 4));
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
  testing_support::write_file("SHORT.dbf", std::string(31, '\x03'));
  testing_support::write_file("EMPTY.dbf", "");
  testing_support::write_file("WHOLE.dbf", app_testing::sample_competition(4));
  competition_header header;
  dos::posix_services posix;
  EXPECT_FALSE(evaluation::read_competition_header(posix, "MISSING.dbf", header));
  // A file that opens has its size, even without a header.
  for (const char* name : {"SHORT.dbf", "EMPTY.dbf"}) {
    ASSERT_TRUE(evaluation::read_competition_header(posix, name, header)) << name;
    EXPECT_FALSE(header.header_read) << name;
  }
  EXPECT_EQ(header.file_size, 0u);
  dos::faulty_services failing;
  failing.fail_nth(dos::service_call::read, 1);
  ASSERT_TRUE(evaluation::read_competition_header(failing, "WHOLE.dbf", header));
  EXPECT_FALSE(header.header_read);
  EXPECT_EQ(failing.calls(dos::service_call::close), 1);
  dos::faulty_services short_read;
  short_read.short_nth(dos::service_call::read, 1, 12);
  ASSERT_TRUE(evaluation::read_competition_header(short_read, "WHOLE.dbf", header));
  EXPECT_FALSE(header.header_read);
  // Its size unknown, a file is taken as not opened.
  dos::faulty_services no_seek;
  no_seek.fail_nth(dos::service_call::seek, 1);
  EXPECT_FALSE(evaluation::read_competition_header(no_seek, "WHOLE.dbf", header));
  EXPECT_EQ(no_seek.calls(dos::service_call::close), 1);
  // A file that ends inside its header, or a failing read there: the
  // lengths are known, the fields are not.
  testing_support::write_file("CUT.dbf", app_testing::sample_competition(4).substr(0, 500));
  ASSERT_TRUE(evaluation::read_competition_header(posix, "CUT.dbf", header));
  EXPECT_TRUE(header.header_read);
  EXPECT_EQ(header.header_length, 866);
  EXPECT_EQ(header.file_size, 500u);
  EXPECT_FALSE(header.fields_read);
  EXPECT_FALSE(header.fields_unterminated);
  dos::faulty_services second_fails;
  second_fails.fail_nth(dos::service_call::read, 2);
  ASSERT_TRUE(evaluation::read_competition_header(second_fails, "WHOLE.dbf", header));
  EXPECT_FALSE(header.fields_read);
  EXPECT_EQ(second_fails.calls(dos::service_call::close), 1);
  // A header whose descriptors do not end before its last byte.
  std::string unended = app_testing::sample_competition(4);
  unended[864] = 'X';
  testing_support::write_file("UNENDED.dbf", unended);
  ASSERT_TRUE(evaluation::read_competition_header(posix, "UNENDED.dbf", header));
  EXPECT_FALSE(header.fields_read);
  EXPECT_TRUE(header.fields_unterminated);
}

}  // namespace
