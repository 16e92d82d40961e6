// The open step of the header-bearing file types and the header save into
// the header work file, with every status through faulty_services.
#include "engine/input/input_files.h"

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/input/input_rig.h"
#include "tests/support/test_support.h"

namespace {

using dos::service_call;
using input_testing::bytes;
using input_testing::InputRig;
using testing_support::file_exists;
using testing_support::read_file;
using testing_support::write_file;

class OpenStep : public testing_support::ScratchDir {};

// A header of n bytes with the given bytes placed at their offsets.
std::string header(size_t n, std::initializer_list<std::pair<size_t, int>> at) {
  // Offsets in the list must be below n, because operator[] does not grow the string; every
  // position left out stays zero.
  std::string s(n, '\0');
  for (const auto& [offset, value] : at) s[offset] = static_cast<char>(value);
  return s;
}

// One row of the table: a file type with the bytes of its file, then the settings the open step
// must leave behind. The last three fields have defaults, so a row names them only when its type
// sets a prefix width or a record limit.
struct open_case {
  const char* name;
  engine::file_type_index file_type;
  std::string file;
  uint16_t record_length;
  uint16_t bypass;
  uint8_t keep_header;
  uint16_t prefix_width = 0;
  // Whether the limit mark is set, kept apart from the value because a count of zero in the header
  // still sets the mark.
  bool limit = false;
  uint32_t record_limit = 0;
};

class OpenStepTypes : public testing_support::ScratchDir, public ::testing::WithParamInterface<open_case> {};

// Runs the open step on a file holding just the header, so the step must take its settings from
// those bytes without needing any records behind them.
TEST_P(OpenStepTypes, ReadsTheHeaderWords) {
  const open_case& c = GetParam();
  write_file("FIRST", c.file);
  InputRig rig("FIRST+MISSING");  // only the first file is opened
  rig.set_type(c.file_type);
  ASSERT_TRUE(rig.allocate());
  ASSERT_TRUE(rig.open_inputs()) << rig.st.status.code;
  EXPECT_EQ(rig.st.settings.record_length, c.record_length);
  EXPECT_EQ(rig.st.settings.bypass_bytes, c.bypass);
  // The bypass must be marked as given as well as stored, just as the step does for a type with a
  // fixed bypass.
  EXPECT_EQ(rig.st.settings.marks.given(engine::kStmtBypa), 1);
  EXPECT_EQ(rig.st.settings.keep_header, c.keep_header);
  EXPECT_EQ(rig.st.settings.prefix_width, c.prefix_width);
  EXPECT_EQ(rig.st.settings.marks.given(engine::kStmtLimi), c.limit ? 1 : 0);
  EXPECT_EQ(rig.st.settings.record_limit, c.record_limit);
  // Every open is paired with a close, and input.open stays 0, so the step leaves no input open
  // behind it.
  EXPECT_EQ(rig.services.calls(service_call::close), rig.services.calls(service_call::open));
  EXPECT_EQ(rig.st.input.open, 0);
}

// Words are low byte first unless noted. Dbi: 0x38 + 0x01 * 256 = 312. Db3: 0x62 + 0x03 * 256 =
// 866 bytes to bypass, and 0x8A = 138 per record. Mi and Mr add 2 to the stored length and bypass
// one whole slot: 30 + 2 = 32, and 286 + 2 = 288; only Mr keeps its header. For Rv a stored
// maximum of 255 gives a one-byte prefix and 256 a two-byte one, while the record length stays 0.
INSTANTIATE_TEST_SUITE_P(
    HeaderTypes, OpenStepTypes,
    ::testing::Values(
        // CR: length high byte first at 0, count low byte first at 4.
        open_case{"Cr", engine::kCR, header(6, {{0, 0x01}, {1, 0x02}, {4, 0x05}, {5, 0x01}}), 258, 6, 1, 0,
                  true, 261},
        open_case{"CrCountZero", engine::kCR, header(6, {{1, 80}}), 80, 6, 1, 0, true, 0},
        open_case{"Dbi", engine::kDBI, header(8, {{6, 0x38}, {7, 0x01}}), 312, 521, 1},
        // DB3: header length at 8, record length at 10.
        open_case{"Db3", engine::kDB3, header(12, {{8, 0x62}, {9, 0x03}, {10, 0x8A}}), 138, 866, 1},
        open_case{"Mi", engine::kMI, header(2, {{0, 30}}), 32, 32, 0},
        open_case{"Mr", engine::kMR, header(2, {{0, 30}, {1, 1}}), 288, 288, 1},
        open_case{"Rv255", engine::kRV, header(4, {{2, 255}}), 0, 4, 1, 1},
        open_case{"Rv256", engine::kRV, header(4, {{3, 1}}), 0, 4, 1, 2}),
    [](const ::testing::TestParamInfo<open_case>& param) { return std::string(param.param.name); });

// No file is written and the area is not allocated: the bypass of one byte is fixed by the type,
// so an attempt to open the missing name would show as a failure or in the count of opens.
TEST_F(OpenStep, FuBypassesOneByteWithoutOpeningAFile) {
  InputRig rig("NOT.THERE");
  rig.set_type(engine::kFU);
  ASSERT_TRUE(rig.open_inputs());
  EXPECT_EQ(rig.st.settings.bypass_bytes, 1);
  EXPECT_EQ(rig.st.settings.keep_header, 1);
  EXPECT_EQ(rig.st.settings.marks.given(engine::kStmtBypa), 1);
  EXPECT_EQ(rig.services.calls(service_call::open), 0);
}

TEST_F(OpenStep, OtherTypesTouchNoFile) {
  for (engine::file_type_index type :
       {engine::kBT, engine::kCI, engine::kCS, engine::kFIX, engine::kFE, engine::kMP, engine::kMS,
        engine::kPCB, engine::kTXT, engine::kTAB, engine::kGP}) {
    InputRig rig("");  // not even a name is needed
    // The length 17 is there to show that the step leaves a record length already set as it was.
    rig.set_type(type, 17);
    ASSERT_TRUE(rig.open_inputs()) << type;
    EXPECT_EQ(rig.services.calls(service_call::open), 0) << type;
    EXPECT_EQ(rig.st.settings.record_length, 17) << type;
    EXPECT_EQ(rig.st.settings.bypass_bytes, 0) << type;
    EXPECT_EQ(rig.st.settings.keep_header, 0) << type;
  }
}

// One failing open: the input specification, the contents of FIRST, the fault to set up and the
// status expected. The specification may name something other than FIRST, which is how the missing
// and overlong names are reached.
struct open_status_case {
  const char* name;
  engine::file_type_index file_type;
  std::string spec;
  std::string file;
  std::function<void(dos::faulty_services&)> arrange;
  uint16_t status;
};

class OpenStepStatus : public testing_support::ScratchDir,
                       public ::testing::WithParamInterface<open_status_case> {};

TEST_P(OpenStepStatus, FailsWithItsStatus) {
  const open_status_case& c = GetParam();
  write_file("FIRST", c.file);
  InputRig rig(c.spec);
  rig.set_type(c.file_type);
  ASSERT_TRUE(rig.allocate());
  // The fault is set only after allocate has succeeded, so the allocation itself runs without it.
  c.arrange(rig.services);
  EXPECT_FALSE(rig.open_inputs());
  EXPECT_EQ(rig.st.status.code, c.status);
  // Whatever failed, the file that was opened is closed again.
  const bool opened = c.status != 213 && c.status != 214;
  // Statuses 213 and 214 mean that no file was opened, so nothing may be closed. In CloseFails the
  // failed close counts as the one call, so it must not be tried again.
  EXPECT_EQ(rig.services.calls(service_call::close), opened ? 1 : 0);
}

// Header length 32 and record length 10, both nonzero, so a DB3 row using it fails by its name or
// its arranged fault and not by a zero length.
const std::string kDb3Header = header(12, {{8, 32}, {10, 10}});
// For rows whose failure comes from the specification or the file contents alone.
void nothing(dos::faulty_services&) {}

// HeaderTooShort has a usable length of 9 but ends after 5 bytes, inside the count word at offset
// 4. Db3LengthZero has a header length and no record length. MrSlotBeyond16Bits stores 0xFFFE =
// 65534, and the 2 added make 65536, one more than 16 bits hold.
INSTANTIATE_TEST_SUITE_P(
    Statuses, OpenStepStatus,
    ::testing::Values(
        open_status_case{"NoName", engine::kCR, " [FIRST] ", kDb3Header, nothing, 213},
        open_status_case{"Missing", engine::kDB3, "OTHER", kDb3Header, nothing, 214},
        open_status_case{"OpenFails", engine::kDB3, "FIRST", kDb3Header,
                         [](dos::faulty_services& s) { s.fail_nth(service_call::open, 1); }, 214},
        open_status_case{"NameTooLong", engine::kRV, std::string(64, 'F'), kDb3Header, nothing, 214},
        open_status_case{"SeekFails", engine::kDB3, "FIRST", kDb3Header,
                         [](dos::faulty_services& s) { s.fail_nth(service_call::seek, 2); }, 216},
        open_status_case{"ReadFails", engine::kCR, "FIRST", kDb3Header,
                         [](dos::faulty_services& s) { s.fail_nth(service_call::read, 2); }, 216},
        open_status_case{"HeaderTooShort", engine::kCR, "FIRST", header(5, {{1, 9}}), nothing, 216},
        open_status_case{"EmptyFile", engine::kMI, "FIRST", "", nothing, 216},
        open_status_case{"DbiLengthZero", engine::kDBI, "FIRST", header(8, {}), nothing, 216},
        open_status_case{"Db3LengthZero", engine::kDB3, "FIRST", header(12, {{8, 32}}), nothing, 216},
        open_status_case{"CrLengthZero", engine::kCR, "FIRST", header(6, {{4, 3}}), nothing, 216},
        open_status_case{"MrSlotBeyond16Bits", engine::kMR, "FIRST", header(2, {{0, 0xFE}, {1, 0xFF}}),
                         nothing, 216},
        open_status_case{"CloseFails", engine::kRV, "FIRST", kDb3Header,
                         [](dos::faulty_services& s) { s.fail_nth(service_call::close, 1); }, 221}),
    [](const ::testing::TestParamInfo<open_status_case>& param) { return std::string(param.param.name); });

// The accepted side of the 16-bit limit: 0xFFFD = 65533, plus 2, is exactly 65535. One more in the
// stored length is refused with 216.
TEST_F(OpenStep, MiSlotOfTheLargestLengthIsRead) {
  write_file("FIRST", header(2, {{0, 0xFD}, {1, 0xFF}}));
  InputRig rig("FIRST");
  rig.set_type(engine::kMI);
  ASSERT_TRUE(rig.open_inputs());
  EXPECT_EQ(rig.st.settings.record_length, 65535);
}

class HeaderSave : public testing_support::ScratchDir {};

// Bytes 3, 10, 17 and so on, modulo 256. As 7 is odd, the values repeat only after 256 bytes, so a
// 64-byte piece that is lost, doubled or swapped with its neighbour changes the comparison.
std::string numbered_bytes(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(i * 7 + 3));
  return s;
}

TEST_F(HeaderSave, CopiesTheBypassedBytesInPiecesOfTheFirstChunk) {
  const std::string data = numbered_bytes(400);
  write_file("IN", data);
  InputRig rig("IN+OTHER");
  rig.set_type(engine::kFIX, 10);
  rig.bypass(150);
  rig.settings().keep_header();
  ASSERT_TRUE(rig.allocate());
  // Must follow allocate, since it re-cuts the chunks the allocation made. The first chunk is 4
  // paragraphs = 64 bytes and the second 320; had the copy used the larger one, the 150 bytes
  // would go out in a single write.
  rig.use_chunks({4, 20});
  ASSERT_TRUE(rig.save_header()) << rig.st.status.code;
  EXPECT_EQ(read_file("SORTWORK.00Z"), data.substr(0, 150));
  EXPECT_EQ(rig.services.calls(service_call::write), 3);  // 64 + 64 + 22 bytes
  EXPECT_EQ(rig.services.calls(service_call::close), 1);  // the header work file stays open for the copy
  EXPECT_TRUE(rig.st.work_files.header.is_open());
  EXPECT_EQ(rig.services.created(), std::vector<std::string>{"SORTWORK.00Z"});
}

// Joins the two steps: no bypass is set by hand, so save_header depends on open_inputs having run
// first to take 866 and the keep flag from the header. The file is 12 + 854 header bytes followed
// by one record of 138, which must not reach the work file.
TEST_F(HeaderSave, DbaseHeaderOf866Bytes) {
  std::string data = header(12, {{8, 0x62}, {9, 0x03}, {10, 138}}) + numbered_bytes(866 - 12);
  data += std::string(138, 'r');
  write_file("WKN3.dbf", data);
  InputRig rig("WKN3.dbf");
  rig.set_type(engine::kDB3);
  ASSERT_TRUE(rig.allocate());
  ASSERT_TRUE(rig.open_inputs());
  ASSERT_TRUE(rig.save_header());
  EXPECT_EQ(read_file("SORTWORK.00Z"), data.substr(0, 866));
}

TEST_F(HeaderSave, NothingToCopyMakesAnEmptyFile) {
  write_file("IN", "abc");
  write_file("sortwork.00z", "left from before");  // an existing one is truncated
  InputRig rig("IN");
  rig.settings().keep_header();
  // With a bypass of zero the save still creates its file but never reads the input. Reading back
  // under the lower-case name shows that the old file itself was emptied, and not a second one
  // made beside it.
  rig.bypass(0);
  ASSERT_TRUE(rig.allocate());
  ASSERT_TRUE(rig.save_header());
  EXPECT_EQ(read_file("sortwork.00z"), "");
  EXPECT_EQ(rig.services.calls(service_call::read), 0);
}

TEST_F(HeaderSave, GoesToTheWorkDriveWithTheUserCharacter) {
  ASSERT_EQ(::mkdir("wdir", 0755), 0);
  // Maps drive W to a directory of the scratch area; it has to stay in scope until the save is
  // done.
  const testing_support::ScopedEnv drive("SORTRUN_DRIVE_W", (dir_ + "/wdir").c_str());
  write_file("IN", "0123456789");
  InputRig rig("IN");
  rig.bypass(4);
  rig.settings().keep_header();
  // The user character takes the place of the first 0 in the extension, so 00Z becomes Q0Z.
  rig.settings().work_drive('W').user('Q');
  ASSERT_TRUE(rig.allocate());
  ASSERT_TRUE(rig.save_header());
  EXPECT_EQ(rig.services.created(), std::vector<std::string>{"W:SORTWORK.Q0Z"});
  EXPECT_EQ(read_file("wdir/SORTWORK.Q0Z"), "0123");
  EXPECT_FALSE(file_exists("SORTWORK.Q0Z"));
}

// One failing save; the bypass decides how many pieces the copy takes, and so which read or write
// a fault can hit.
struct save_status_case {
  const char* name;
  std::string spec;
  uint16_t bypass;
  std::function<void(dos::faulty_services&)> arrange;
  uint16_t status;
};

class HeaderSaveStatus : public testing_support::ScratchDir,
                         public ::testing::WithParamInterface<save_status_case> {};

TEST_P(HeaderSaveStatus, FailsWithItsStatus) {
  const save_status_case& c = GetParam();
  // 300 bytes, so a bypass of 301 asks for just one byte more than the input has.
  write_file("IN", numbered_bytes(300));
  InputRig rig(c.spec);
  rig.bypass(c.bypass);
  rig.settings().keep_header();
  ASSERT_TRUE(rig.allocate());
  // A single chunk of 64 bytes: a bypass of 100 is copied as 64 + 36, which gives the rows a
  // second read and a second write to fail.
  rig.use_chunks({4});
  c.arrange(rig.services);
  EXPECT_FALSE(rig.save_header());
  EXPECT_EQ(rig.st.status.code, c.status);
}

// A call that fails and one that moves too few bytes have different statuses: 216 against 217 for
// reads, 218 against 219 for writes. ShortRead delivers 63 of 64 bytes, and DiskFull takes 30 of
// the last 36. In CloseInputFails the first close is the input's, because the header work file
// stays open after the save.
INSTANTIATE_TEST_SUITE_P(
    Statuses, HeaderSaveStatus,
    ::testing::Values(
        save_status_case{"NoName", "", 10, nothing, 213},
        save_status_case{"OpenFails", "IN", 10,
                         [](dos::faulty_services& s) { s.fail_nth(service_call::open, 1); }, 214},
        save_status_case{"NameTooLong", std::string(70, 'I'), 10, nothing, 214},
        save_status_case{"CreateFails", "IN", 10,
                         [](dos::faulty_services& s) { s.fail_nth(service_call::create, 1); }, 215},
        save_status_case{"ReadFails", "IN", 100,
                         [](dos::faulty_services& s) { s.fail_nth(service_call::read, 2); }, 216},
        save_status_case{"InputShorterThanTheBypass", "IN", 301, nothing, 217},
        save_status_case{"ShortRead", "IN", 100,
                         [](dos::faulty_services& s) { s.short_nth(service_call::read, 1, 63); }, 217},
        save_status_case{"WriteFails", "IN", 100,
                         [](dos::faulty_services& s) { s.fail_nth(service_call::write, 2); }, 218},
        save_status_case{"DiskFull", "IN", 100,
                         [](dos::faulty_services& s) { s.short_nth(service_call::write, 2, 30); }, 219},
        save_status_case{"CloseInputFails", "IN", 10,
                         [](dos::faulty_services& s) { s.fail_nth(service_call::close, 1); }, 220}),
    [](const ::testing::TestParamInfo<save_status_case>& param) { return std::string(param.param.name); });

}  // namespace
