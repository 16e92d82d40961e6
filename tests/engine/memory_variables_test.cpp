// ZULCOUNT.MEM and ZULSTAT.MEM, byte for byte.
#include "engine/memory_variables.h"

#include <string>

#include "engine/core/status_codes.h"
#include "engine/run_control.h"
#include "platform/faulty_dos.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::read_file;

// Takes ints because values above 7Fh would be narrowing errors in a braced list of char. Built
// byte by byte, the string keeps its zero bytes, at which a plain literal would end.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// The whole file is 41 bytes: the name filled with zeros to 11, 7 fixed bytes, 14 zeros, the
// 8-byte value and the closing 1Ah. A `value` of another length would shift the end.
std::string expected_file(const char* name, std::string value) {
  std::string s(name);
  s.resize(11, '\0');
  s += bytes({0xCE, 0x19, 0x00, 0xB7, 0x75, 10, 0});
  s += std::string(14, '\0');
  s += value;
  s += '\x1A';
  return s;
}

TEST(MemoryVariables, DoubleConversionIsExact) {
  struct row {
    uint32_t value;
    std::string bytes;
  };
  // The doubles stand low byte first. 57 is 1.78125 x 2^5: exponent 1023 + 5 = 404h and fraction
  // C8h give 404C8000 00000000, stored from the far end. The largest 32-bit value shows that the
  // argument is not taken as signed.
  const row rows[] = {
      {0, std::string(8, '\0')},
      {1, bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
      {57, bytes({0, 0, 0, 0, 0, 0x80, 0x4C, 0x40})},
      {214, bytes({0, 0, 0, 0, 0, 0xC0, 0x6A, 0x40})},
      {0xFFFFFFFFu, bytes({0, 0, 0xE0, 0xFF, 0xFF, 0xFF, 0xEF, 0x41})},
  };
  for (const row& r : rows) {
    uint8_t out[8];
    engine::unsigned_to_double_le(r.value, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 8), r.bytes) << r.value;
  }
}

class MemoryVariableFiles : public testing_support::ScratchDir {};

// The old file is longer than the new 41 bytes, so a tail left behind would show. It is also named
// in small letters and read back by that name, so the replacement must be found there.
TEST_F(MemoryVariableFiles, WritesBothFilesAndReplacesOldOnes) {
  testing_support::write_file("zulcount.mem", "stale contents that are longer than 41 bytes ......");
  dos::faulty_services services;
  engine::run_status status;
  status.records_written = 57;
  status.code = 0;
  engine::write_memory_variables(services, status);
  EXPECT_EQ(read_file("zulcount.mem"), expected_file("ZULCOUNT", bytes({0, 0, 0, 0, 0, 0x80, 0x4C, 0x40})));
  EXPECT_EQ(read_file("ZULSTAT.MEM"), expected_file("ZULSTAT", std::string(8, '\0')));
  EXPECT_EQ(services.console(), "");
}

TEST_F(MemoryVariableFiles, FailureOnTheFirstFileLeavesTheSecondUnwritten) {
  struct row {
    dos::service_call service;
    int nth;
    bool count_file_exists;
  };
  // Each file is written whole as a temporary and put in place only when
  // complete: a failed write or close leaves no part of it.
  const row rows[] = {
      {dos::service_call::create, 1, false},
      {dos::service_call::write, 1, false},
      {dos::service_call::close, 1, false},
      {dos::service_call::create, 2, true},
  };
  // Both files are removed and the services made anew for each row, so that neither a file nor a
  // call count carries over from the row before.
  for (const row& r : rows) {
    std::remove("ZULCOUNT.MEM");
    std::remove("ZULSTAT.MEM");
    dos::faulty_services services;
    services.fail_nth(r.service, r.nth);
    engine::run_status status;
    status.records_written = 1;
    // 214 is the value of kOpenInput, so the check below says that a failed write leaves the run's
    // own status as it was.
    status.code = 214;
    engine::write_memory_variables(services, status);
    EXPECT_EQ(services.console(), "Error writing dBASEIII memory variables");
    EXPECT_EQ(status.code, engine::status::kOpenInput);
    EXPECT_FALSE(testing_support::file_exists("ZULSTAT.MEM"));
    EXPECT_EQ(testing_support::file_exists("ZULCOUNT.MEM"), r.count_file_exists);
  }
}

TEST_F(MemoryVariableFiles, ShortWriteIsAFailureThatLeavesTheOldFile) {
  testing_support::write_file("ZULCOUNT.MEM", "old");
  dos::faulty_services services;
  // The first write takes 40 of the 41 bytes, a shortfall of one.
  services.short_nth(dos::service_call::write, 1, 40);
  engine::write_memory_variables(services, engine::run_status{});
  EXPECT_EQ(services.console(), "Error writing dBASEIII memory variables");
  EXPECT_EQ(read_file("ZULCOUNT.MEM"), "old");
  EXPECT_FALSE(testing_support::file_exists("ZULSTAT.MEM"));
  EXPECT_EQ(services.open_handles(), 0);
}

// A DB3 run asked to leave its results writes both files, also when it fails.
TEST_F(MemoryVariableFiles, Db3RunWithTheMOperand) {
  // A dBASE III file of two 4-byte records: 32-byte header, one field, 0Dh.
  std::string header(32, '\0');
  header[0] = 3;
  header[4] = 2;
  header[8] = 65;  // header length 32 + 32 + 1
  header[10] = 4;  // record length
  // The field is 3 characters wide; with the flag byte before each record that makes the record
  // length of 4.
  std::string field(32, '\0');
  field.replace(0, 4, "NAME");
  field[11] = 'C';
  field[16] = 3;
  testing_support::write_file("IN.DBF", header + field + "\r" + " abc xyz\x1A");
  auto r = testing_support::sort_run("IN.DBF", "OUT.DBF", "FILETYPE (DB3, M)");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(read_file("ZULCOUNT.MEM"), expected_file("ZULCOUNT", bytes({0, 0, 0, 0, 0, 0, 0, 0x40})));
  EXPECT_EQ(read_file("ZULSTAT.MEM"), expected_file("ZULSTAT", std::string(8, '\0')));

  // This run replaces the files of the run before: the count goes from 2 to 0 and the status from
  // 0 to 214.
  r = testing_support::sort_run("MISSING.DBF", "OUT2.DBF", "FILETYPE (DB3, MEM)");
  EXPECT_EQ(r.status, engine::status::kOpenInput);
  EXPECT_EQ(read_file("ZULCOUNT.MEM"), expected_file("ZULCOUNT", std::string(8, '\0')));
  EXPECT_EQ(read_file("ZULSTAT.MEM"), expected_file("ZULSTAT", bytes({0, 0, 0, 0, 0, 0xC0, 0x6A, 0x40})));

  // Without these removals the files of the earlier runs would still be there, and their absence
  // could not show that the next runs write none. An unknown operand such as XYZ is accepted and
  // has no effect here.
  std::remove("ZULCOUNT.MEM");
  std::remove("ZULSTAT.MEM");
  r = testing_support::sort_run("IN.DBF", "OUT3.DBF", "FILETYPE (DB3, XYZ)");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(testing_support::file_exists("ZULCOUNT.MEM"));
  r = testing_support::sort_run("IN.DBF", "OUT4.DBF", "FILETYPE (DB3)");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(testing_support::file_exists("ZULSTAT.MEM"));
}

}  // namespace
