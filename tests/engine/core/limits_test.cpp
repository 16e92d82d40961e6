// Limits fail the run rather than wrap: a byte address past 4 GiB when RBA
// uses it (253), a record number or a record count past 32 bits (254). A
// file read past 4 GiB is no limit of its own: nothing is moved back in it.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/status_codes.h"
#include "tests/engine/input/input_rig.h"
#include "tests/engine/output/output_rig.h"
#include "tests/support/test_support.h"

namespace {

using input_testing::delivered;
using input_testing::InputRig;
using input_testing::text_lines;
using testing_support::file_exists;
using testing_support::write_file;

class Limits : public testing_support::ScratchDir {};

constexpr uint64_t kFourGiB = uint64_t{1} << 32;

TEST_F(Limits, AByteAddressPast4GiBFailsWhereRbaUsesIt) {
  write_file("IN", text_lines("L", 3));  // three lines of 10 bytes
  for (const bool rba : {true, false}) {
    SCOPED_TRACE(rba ? "with RBA" : "without RBA");
    InputRig rig("IN");
    if (rba) rig.settings().uses_rba();
    ASSERT_TRUE(rig.allocate());
    // As if 4 GiB less 16 bytes had been read before: the second line still
    // starts below 4 GiB, the third at 4 GiB + 4.
    rig.st.input.input_offset = kFourGiB - 16;
    if (rba) {
      EXPECT_FALSE(rig.fill());
      EXPECT_EQ(rig.st.status.code, engine::status::kPastFourGiB);
    } else {
      ASSERT_TRUE(rig.fill()) << rig.st.status.code;
      EXPECT_EQ(rig.st.pass.count(), 3);
    }
  }
  EXPECT_NE(std::string(engine::status::meaning(engine::status::kPastFourGiB)).find("4 GiB"),
            std::string::npos);
}

TEST_F(Limits, AFileReadPast4GiBGoesOnAcrossCutRecords) {
  write_file("IN", text_lines("L", 40));
  InputRig rig("IN");
  ASSERT_TRUE(rig.allocate());
  rig.limit_descriptors(10);  // every pass ends inside a read
  ASSERT_TRUE(rig.fill()) << rig.st.status.code;
  ASSERT_EQ(rig.st.pass.count(), 10);
  // As if the file had been read beyond 4 GiB: the passes go on where
  // they stopped.
  rig.st.input.file_position += kFourGiB;
  for (uint32_t first = 11; first <= 31; first += 10) {
    ASSERT_TRUE(rig.fill()) << rig.st.status.code;
    ASSERT_EQ(rig.st.pass.count(), 10);
    EXPECT_EQ(rig.pass_records().front(),
              (delivered{first, (first - 1) * 10, text_lines("L", 40).substr((first - 1) * 10, 10)}));
  }
  ASSERT_TRUE(rig.fill()) << rig.st.status.code;  // the table filled with the last line
  EXPECT_EQ(rig.st.pass.count(), 0);
  EXPECT_EQ(rig.st.input.exhausted, 1);
}

TEST_F(Limits, ARecordNumberPast32BitsFails) {
  write_file("IN", text_lines("L", 3));
  InputRig rig("IN");
  ASSERT_TRUE(rig.allocate());
  rig.st.input.records_read = UINT32_MAX - 1;  // the next record is the last number there is
  EXPECT_FALSE(rig.fill());
  EXPECT_EQ(rig.st.status.code, engine::status::kCountLimit);
  EXPECT_EQ(rig.st.input.records_read, UINT32_MAX);
}

TEST_F(Limits, ARecordCountPast32BitsFailsAndWritesNoOutput) {
  output_testing::OutputRig rig;
  ASSERT_TRUE(rig.area_ok);
  rig.st.output.restart_count();
  rig.st.output.count_kept(UINT32_MAX - 1);
  for (const char* r : {"a\r\n", "b\r\n", "c\r\n"}) rig.add_record(r);
  rig.destination();
  EXPECT_FALSE(rig.write_pass());
  EXPECT_EQ(rig.st.output.failure().code, engine::status::kCountLimit);
  EXPECT_EQ(rig.st.output.records_written(), UINT32_MAX);
  rig.st.output.reset();
  EXPECT_FALSE(file_exists("OUT"));
}

}  // namespace
