// Whole sort runs of file type BT through the test record manager.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/status_codes.h"
#include "platform/faulty_dos.h"
#include "tests/engine/input/btrieve_test_manager.h"
#include "tests/support/test_support.h"

namespace {

using btrieve_testing::TestRecordManager;
using testing_support::file_exists;
using testing_support::read_file;
using testing_support::sort_run;

// Sorts whole BT inputs through sort_run and compares the status, the record count and the bytes
// of the output file with what the records must give. A TestRecordManager is installed into the
// faulty_services object, its files are added in memory, and a pointer to the same services goes
// to sort_run, which is how the run reaches that manager. After the run the manager's own records
// (opens, calls, problems) show how it was used. The last two tests install no manager and expect
// the run to stop before it makes the output file.
class BtrieveRun : public testing_support::ScratchDir {};

TEST_F(BtrieveRun, SortsTheRecordsThatTheRecordManagerDelivers) {
  dos::faulty_services services(600);
  TestRecordManager manager;
  manager.install(services);
  manager.add_fixed("A.BTR", 8, {"0003cccc", "0001aaaa", "0004dddd", "0002bbbb"});
  // OUTR cuts each 8-byte record down to its 4-byte key and a line end, so the letters behind the
  // keys must not show up in the output.
  const auto r = sort_run("A.BTR", "OUT.TXT", "FILETYPE (BT) S(1,4,C,A) OUTR (1,4,CRLF)", &services);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.count, 4);
  EXPECT_EQ(read_file("OUT.TXT"), "0001\r\n0002\r\n0003\r\n0004\r\n");  // BT writes no trailer
  EXPECT_EQ(manager.files_open(), 0);
  EXPECT_TRUE(manager.problems().empty());
}

TEST_F(BtrieveRun, OwnerNameAndByteAddressesReachTheOutput) {
  dos::faulty_services services(600);
  TestRecordManager manager;
  manager.install(services);
  // The 2 is the record length that goes with the file, while the records themselves may be
  // longer: "11yyyy" has six bytes. The output takes bytes 1 and 2 of each.
  manager.add_variable("A.BTR", 2, {"22x", "11yyyy", "33"});
  manager.add_variable("B.BTR", 2, {"00zz"});
  const auto r =
      sort_run("A.BTR+B.BTR", "OUT.DAT", "FILETYPE (BT KEY123) S(1,2,C,A) OUTR (RBA, 1,2)", &services);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.count, 4);
  // An address is written as four bytes, lowest first, so 0x01020304 becomes 04 03 02 01.
  auto address = [](size_t index) {
    const uint32_t p = TestRecordManager::position_of(index);
    return std::string{static_cast<char>(p & 0xFF), static_cast<char>((p >> 8) & 0xFF),
                       static_cast<char>((p >> 16) & 0xFF), static_cast<char>(p >> 24)};
  };
  // Positions count within a file: "00" is the first record of B and "22x" the first of A, so both
  // carry address(0).
  EXPECT_EQ(read_file("OUT.DAT"),
            address(0) + "00" + address(1) + "11" + address(0) + "22" + address(2) + "33");
  ASSERT_EQ(manager.opens().size(), 2u);
  for (const auto& o : manager.opens()) {
    EXPECT_EQ(o.owner, "KEY123");
    EXPECT_EQ(o.owner_length, 6);
  }
}

TEST_F(BtrieveRun, InputLargerThanTheSortAreaIsSortedOverSeveralPasses) {
  // 300 variable-length records of 20 to 139 bytes, about 24,000 bytes,
  // against 4,048 bytes of record chunk: many passes, many records that
  // miss a chunk end, work files and the final merge.
  dos::faulty_services services(600);
  TestRecordManager manager;
  manager.install(services);
  std::vector<std::string> records;
  std::vector<std::string> keys;
  uint32_t x = 12345;
  for (int i = 0; i < 300; ++i) {
    // A fixed seed and unsigned arithmetic that wraps give the same records on each run.
    x = x * 1103515245u + 12345u;
    // The key lies between 100000 and 999999, so it has six digits and sorting it as text equals
    // sorting it as a number.
    std::string key = std::to_string(100000 + (x >> 8) % 900000);
    std::string body = key + std::string(14 + (x >> 4) % 120, static_cast<char>('a' + i % 26));
    keys.push_back(key);
    records.push_back(body);
  }
  manager.add_variable("BIG.BTR", 6, records);
  const auto r = sort_run("BIG.BTR", "OUT.TXT", "FILETYPE (BT) S(1,6,C,A) OUTR (1,6,CRLF)", &services);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.count, 300);
  // Only keys are written, so two records with equal keys give equal lines and their order does
  // not matter.
  std::sort(keys.begin(), keys.end());
  std::string expected;
  for (const std::string& k : keys) expected += k + "\r\n";
  EXPECT_EQ(read_file("OUT.TXT"), expected);
  // Get Direct is how a record that missed a chunk end is fetched again, so a count of zero would
  // mean that the data no longer reaches that path.
  EXPECT_GT(manager.calls(btrieve_testing::kGetDirect), 0);
  EXPECT_TRUE(manager.problems().empty());
}

TEST_F(BtrieveRun, WithoutARecordManagerTheRunFailsWith620AndWritesNothing) {
  dos::faulty_services services(600);  // vector offset 0: not resident
  const auto r = sort_run("A.BTR", "OUT.TXT", "FILETYPE (BT) S(1,4,C,A) OUTR (1,4,CRLF)", &services);
  EXPECT_EQ(r.status, engine::status::kRecordManagerNotResident);
  EXPECT_EQ(r.count, 0);
  EXPECT_FALSE(file_exists("OUT.TXT"));
  EXPECT_TRUE(services.created().empty());
}

TEST_F(BtrieveRun, BuildWithoutARecordManagerFailsBTRunsWith620) {
  // No services are passed here, so the run uses the ones that sort_run takes by default.
  const auto r = sort_run("A.BTR", "OUT.TXT", "FILETYPE (BT)");
  EXPECT_EQ(r.status, engine::status::kRecordManagerNotResident);
  EXPECT_FALSE(file_exists("OUT.TXT"));
}

}  // namespace
