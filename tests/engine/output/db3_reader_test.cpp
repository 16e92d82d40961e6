// A DB3 output read back by an independent dBASE reader (Python's
// dbfread): the records and the record count in the header must agree.
#include <string>
#include <vector>

#include "tests/engine/output/dbase_files.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::run_command;
using testing_support::write_file;

// A Python interpreter that can import dbfread, or an empty string.
std::string python_with_dbfread() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    int code = -1;
    run_command(std::string(python) + " -c 'import dbfread' 2>/dev/null", &code);
    if (code == 0) return python;
  }
  return {};
}

class Db3Reader : public testing_support::ScratchDir {};

TEST_F(Db3Reader, SeesTheRecordsAndTheUpdatedCount) {
  const std::string python = python_with_dbfread();
  if (python.empty()) GTEST_SKIP() << "no python3 with the dbfread module (Debian package python3-dbfread)";
  const std::vector<output_testing::dbf_field> fields = {{"NAME", 'C', 8}, {"PTS", 'N', 4}};
  // The stated count of the input is wrong on purpose; LIMI keeps two of
  // the three records, so the output's count must be 2.
  write_file("IN.DBF", output_testing::dbase3_file(
                           fields, {{"Anna", "  17"}, {"Bernd", "   4"}, {"Carla", " 123"}}, 99));
  const testing_support::run_result r =
      testing_support::sort_run("IN.DBF", "OUT.DBF", "FILETYPE (DB3) LIMI (2)");
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.count, 2);
  int code = -1;
  const std::string listing =
      run_command(python +
                      " -c 'import dbfread; t = dbfread.DBF(\"OUT.DBF\", encoding=\"ascii\"); print(len(t));"
                      " [print(x[\"NAME\"], x[\"PTS\"]) for x in t]' 2>&1",
                  &code);
  EXPECT_EQ(code, 0) << listing;
  EXPECT_EQ(listing, "2\nAnna 17\nBernd 4\n");
}

}  // namespace
