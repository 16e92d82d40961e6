// A dBASE III file written by a real dBASE writer (Debian's python3-dbf),
// read with file type DB3: the header words of the open step, the kept
// header, and the records framed up to the end byte; and the same file read
// as FIX records behind the same bypass.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input/input_files.h"
#include "engine/input/record_reading.h"
#include "tests/engine/input/input_rig.h"
#include "tests/support/test_support.h"

namespace {

using input_testing::delivered;
using input_testing::InputRig;
using testing_support::read_file;
using testing_support::run_command;

class DbaseFile : public testing_support::ScratchDir {
 protected:
  // Writes people.dbf with three records, the second marked deleted; false
  // when no Python with the dbf module is at hand.
  bool write_people() {
    const char* script =
        "import dbf\n"
        "t = dbf.Table('people.dbf', 'name C(10); age N(3,0); city C(6)', dbf_type='db3')\n"
        "t.open(dbf.READ_WRITE)\n"
        "for r in [('Alice', 30, 'Bonn'), ('Bob', 4, 'Ulm'), ('Carla', 101, 'Kiel')]:\n"
        "    t.append(r)\n"
        "dbf.delete(t[1])\n"
        "t.close()\n";
    testing_support::write_file("make_people.py", script);
    for (const char* python : {"/usr/bin/python3", "python3"}) {
      int code = -1;
      run_command(std::string(python) + " -c 'import dbf' 2>/dev/null", &code);
      if (code != 0) continue;
      run_command(std::string(python) + " make_people.py", &code);
      return code == 0;
    }
    return false;
  }

  // The records as the file holds them: deletion mark, name, age, city.
  static std::vector<std::string> people() {
    return {" Alice      30Bonn  ", "*Bob         4Ulm   ", " Carla     101Kiel  "};
  }
};

TEST_F(DbaseFile, Db3ReadsTheHeaderAndTheRecords) {
  if (!write_people()) GTEST_SKIP() << "python3-dbf is not installed";
  const std::string file = read_file("people.dbf");
  InputRig rig("people.dbf");
  rig.set_type(engine::kDB3);
  ASSERT_TRUE(rig.allocate());
  ASSERT_TRUE(rig.open_inputs()) << rig.st.status.code;
  // 32 bytes, three field descriptors of 32, the terminator 0Dh: 129 bytes.
  EXPECT_EQ(rig.st.settings.bypass_bytes, 129);
  EXPECT_EQ(rig.st.settings.record_length, 20);
  EXPECT_EQ(rig.st.settings.keep_header, 1);
  ASSERT_TRUE(rig.save_header());
  EXPECT_EQ(read_file("SORTWORK.00Z"), file.substr(0, 129));

  std::vector<delivered> records;
  ASSERT_TRUE(rig.drain(records));
  std::vector<delivered> expected;
  uint32_t rrn = 1;
  for (const std::string& r : people()) expected.push_back({rrn++, 20 * (rrn - 2), r});
  EXPECT_EQ(records, expected);  // the deleted record is read like the others
  EXPECT_EQ(rig.st.input.ended_with_marker, 1);
  ASSERT_EQ(file.size(), 129u + 3 * 20 + 1);
  EXPECT_EQ(file.back(), '\x1A');
}

TEST_F(DbaseFile, FixSeesTheEndByteAsAnIncompleteRecord) {
  if (!write_people()) GTEST_SKIP() << "python3-dbf is not installed";
  InputRig rig("people.dbf");
  rig.set_type(engine::kFIX, 20);
  rig.bypass(129);
  ASSERT_TRUE(rig.allocate());
  ASSERT_TRUE(rig.open_inputs());
  std::vector<delivered> records;
  ASSERT_TRUE(rig.drain(records));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2].data, people()[2]);
  EXPECT_EQ(rig.st.input.ended_with_marker, 0);
  EXPECT_EQ(rig.st.status.code, 0);
}

}  // namespace
