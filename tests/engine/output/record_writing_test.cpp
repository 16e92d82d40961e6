// The output phase and the forms of a record in the output buffer.
#include <ostream>
#include <string>
#include <vector>

#include "engine/output/output.h"
#include "tests/engine/output/output_rig.h"

namespace {

using output_testing::bytes;
using output_testing::OutputRig;
using testing_support::read_file;

class RecordWriting : public testing_support::ScratchDir {};

// The length includes the line end: 80 gives 78 letters and CR LF. Below 2 the unsigned
// subtraction would wrap round.
std::string line(char c, size_t length = 80) { return std::string(length - 2, c) + "\r\n"; }

TEST_F(RecordWriting, TextLinesAreFollowedByOneEndByte) {
  OutputRig rig;
  ASSERT_TRUE(rig.area_ok);
  std::string expected;
  for (char c : {'a', 'b', 'c'}) {
    rig.add_record(line(c));
    expected += line(c);
  }
  rig.destination();
  ASSERT_TRUE(rig.write_pass()) << rig.st.output.failure().code;
  EXPECT_EQ(read_file("OUT"), expected + "\x1A");
  // The end byte is not counted as a record.
  EXPECT_EQ(rig.st.output.records_written(), 3u);
}

TEST_F(RecordWriting, WritesInDescriptorOrderWithOneWritePerBufferFill) {
  OutputRig rig(600);  // 1,200-byte buffer: 15 lines of 80 bytes per fill
  ASSERT_TRUE(rig.area_ok);
  ASSERT_EQ(rig.st.area.output_buffer_size, 1200);
  std::vector<std::string> lines;
  // Four digits and a tail of 76 make 80 bytes, and the digits tell the lines apart when the order
  // is checked.
  for (int i = 0; i < 40; ++i) lines.push_back(std::to_string(1000 + i) + line('x', 76));
  for (const std::string& l : lines) rig.add_record(l);
  // Reverse the descriptors: the file must follow the table, not memory.
  const uint16_t n = rig.st.pass.count();
  // Swaps 20 pairs from both ends inward; the records themselves stay where they are in the chunk.
  for (uint16_t i = 0; i < n / 2; ++i) {
    uint8_t* a = engine::descriptor_at(rig.st.area, i);
    uint8_t* b = engine::descriptor_at(rig.st.area, static_cast<uint16_t>(n - 1 - i));
    for (int k = 0; k < 16; ++k) std::swap(a[k], b[k]);
  }
  rig.destination();
  ASSERT_TRUE(rig.write_pass()) << rig.st.output.failure().code;
  std::string expected;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) expected += *it;
  EXPECT_EQ(read_file("OUT"), expected + "\x1A");
  // 40 lines at 15 per fill are three writes; the trailer is the fourth.
  EXPECT_EQ(rig.services.calls(dos::service_call::write), 4);
}

TEST_F(RecordWriting, PassesWithoutSortGoToOneFileWithOneTrailer) {
  OutputRig rig;
  ASSERT_TRUE(rig.area_ok);
  rig.add_record(line('1'));
  // Without last the pass leaves the file open and adds no end byte.
  rig.destination("OUT", /*last=*/false);
  ASSERT_TRUE(rig.write_pass());
  EXPECT_TRUE(rig.st.output.is_open());
  // The next records overwrite the first one in the chunk, so write_pass must have copied it out
  // before returning.
  rig.new_pass();
  rig.add_record(line('2'));
  rig.add_record(line('3'));
  rig.next_pass(/*last=*/true);  // the file is open: no second create
  ASSERT_TRUE(rig.write_pass()) << rig.st.output.failure().code;
  EXPECT_EQ(read_file("OUT"), line('1') + line('2') + line('3') + "\x1A");
  EXPECT_EQ(rig.services.calls(dos::service_call::create), 1);
  EXPECT_EQ(rig.st.output.records_written(), 3u);
}

// The first record leaves 1,100 bytes free, too few for the second at any of these lengths, so it
// is written out and the second tried against the empty buffer: 1,200 bytes fit, 1,201 do not.
TEST_F(RecordWriting, RecordAsLongAsTheBufferFitsOneByteMoreFails) {
  const std::string written = std::string(100, 'a') + std::string(1200, 'b');
  // The order matters: the run with 1,200 bytes leaves the OUT that the two failing runs must find
  // unchanged.
  for (uint16_t length : {uint16_t{1200}, uint16_t{1201}, uint16_t{2000}}) {
    SCOPED_TRACE(length);
    OutputRig rig(600);
    ASSERT_TRUE(rig.area_ok);
    rig.set_type(engine::kFIX);
    rig.add_record(std::string(100, 'a'));
    rig.add_record(std::string(length, 'b'));
    rig.destination();
    const bool ok = rig.write_pass();
    if (length <= 1200) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(read_file("OUT"), written);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(rig.st.output.failure().code, engine::status::kRecordExceedsBuffer);
      // The record before it was flushed to make room, then nothing more;
      // those bytes are in the temporary file, and the output file still
      // holds what the run before wrote.
      EXPECT_TRUE(rig.st.output.writes_temporary());
      EXPECT_EQ(rig.st.output.records_written(), 1u);
      EXPECT_EQ(read_file("OUT"), written);
      // reset gives up the unfinished destination and its temporary file, so it comes before the
      // check for leftovers.
      rig.st.output.reset();
      EXPECT_TRUE(testing_support::temporaries_left().empty());
    }
  }
}

// Ten bytes go before the record, low byte first: its length in two, not counting the prefix, then
// rrn and rba in four each. An rrn of 0x10000 becomes 0, 0, 1, 0.
TEST_F(RecordWriting, WorkFileRecordsCarryPrefixAndUnchangedRecord) {
  OutputRig rig;
  ASSERT_TRUE(rig.area_ok);
  // OUTR is given, but work-file records are never reformatted.
  rig.settings().outrec({testing_support::field_item(1, 2)});
  rig.add_record("AB\r\n", 7, 0x01020304);
  rig.add_record("CDE\r\n", 0x10000, 4);
  rig.destination("SORTWORK.001", true, engine::pass_target::work_file);
  ASSERT_TRUE(rig.write_pass()) << rig.st.output.failure().code;
  // No trailer: a work file is its records and nothing else.
  EXPECT_EQ(read_file("SORTWORK.001"), bytes({4, 0, 7, 0, 0, 0, 4, 3, 2, 1}) + "AB\r\n" +
                                           bytes({5, 0, 0, 0, 1, 0, 4, 0, 0, 0}) + "CDE\r\n");
  EXPECT_EQ(rig.st.output.records_written(), 2u);
  EXPECT_FALSE(rig.st.output.is_open());
}

TEST_F(RecordWriting, WorkFileRecordNeedsTenBytesMoreThanTheRecord) {
  OutputRig rig(600);
  ASSERT_TRUE(rig.area_ok);
  // The kind given here makes append add the ten-byte prefix, so 1,190 bytes fill the buffer and
  // 1,191 need 1,201.
  ASSERT_TRUE(rig.create("SORTWORK.001", engine::destination_kind::work_file));
  const uint8_t* fits = rig.add_record(std::string(1190, 'a'));
  const uint8_t* too_long = rig.add_record(std::string(1191, 'b'));
  // The buffer is empty, so the size alone causes the refusal; had it left bytes behind, the next
  // record would not fit.
  EXPECT_FALSE(rig.st.output.append(too_long));
  EXPECT_EQ(rig.st.output.buffer_fill(), 0);
  EXPECT_EQ(rig.st.output.records_written(), 0u);
  EXPECT_TRUE(rig.st.output.append(fits));
  EXPECT_EQ(rig.st.output.buffer_fill(), 1200);
  EXPECT_EQ(rig.st.output.failure().code, 0);  // not fitting is no failure of its own
}

// A 12-byte slot holds two bytes that are dropped, a length word and eight bytes of room. The word
// decides what goes out: 5 keeps HELLO and drops xyz, 0 leaves just the word.
TEST_F(RecordWriting, MiRecordIsTheSlotWithoutItsFirstTwoBytes) {
  OutputRig rig(dos::kDefaultFreeParagraphs, 12);
  ASSERT_TRUE(rig.area_ok);
  // set_type hands on the record length the rig was built with, here 12, so the constructor has to
  // be given it.
  rig.set_type(engine::kMI);
  rig.add_record(bytes({0x11, 0x22, 5, 0}) + "HELLOxyz");  // 5 of 8 bytes used
  rig.add_record(bytes({0x11, 0x22, 8, 0}) + "FULLSLOT");  // exactly the slot
  rig.add_record(bytes({0x11, 0x22, 0, 0}) + "unused!!");  // empty
  rig.destination();
  ASSERT_TRUE(rig.write_pass()) << rig.st.output.failure().code;
  // File type MI adds no trailer.
  EXPECT_EQ(read_file("OUT"), bytes({5, 0}) + "HELLO" + bytes({8, 0}) + "FULLSLOT" + bytes({0, 0}));
  EXPECT_EQ(rig.st.output.records_written(), 3u);
}

TEST_F(RecordWriting, MiLengthWordBeyondItsSlotIsNotReadPastTheRecord) {
  OutputRig rig(dos::kDefaultFreeParagraphs, 8);
  ASSERT_TRUE(rig.area_ok);
  rig.set_type(engine::kMI);
  const uint8_t* d = rig.add_record(bytes({0, 0, 10, 0}) + "WXYZ");
  rig.add_record(std::string(8, '#'));  // the bytes right behind the slot
  // Just the first descriptor is appended, so a # in the buffer could come from nowhere but a read
  // past the slot.
  ASSERT_TRUE(rig.st.output.append(d));
  // 12 bytes as the word says: the 6 of the slot, then blanks.
  EXPECT_EQ(rig.buffer(), bytes({10, 0}) + "WXYZ" + std::string(6, ' '));
}

// The record goes out as it lies in memory. Its length word counts the bytes behind it, so an
// empty record is two zero bytes, and MS adds no trailer.
TEST_F(RecordWriting, PlainRecordsKeepTheirFraming) {
  OutputRig rig;
  ASSERT_TRUE(rig.area_ok);
  rig.set_type(engine::kMS);
  rig.add_record(bytes({3, 0}) + "abc");
  rig.add_record(bytes({0, 0}));
  rig.destination();
  ASSERT_TRUE(rig.write_pass());
  EXPECT_EQ(read_file("OUT"), bytes({3, 0}) + "abc" + bytes({0, 0}));
}

// No descriptor means no append, so the 256 bytes come from finishing the file alone.
TEST_F(RecordWriting, EmptyPassStillCreatesAndFinishesTheFile) {
  OutputRig rig;
  ASSERT_TRUE(rig.area_ok);
  rig.set_type(engine::kCR);
  rig.destination();
  ASSERT_TRUE(rig.write_pass()) << rig.st.output.failure().code;
  // Count 0 at bytes 4 and 5, then padding to 256.
  EXPECT_EQ(read_file("OUT"), std::string(256, '\0'));
}

// arrange is a plain function pointer, so its lambdas cannot capture.
struct phase_fault {
  const char* name;
  void (*arrange)(dos::faulty_services&);
  uint16_t status;
};

// Names the case in failure messages.
void PrintTo(const phase_fault& c, std::ostream* os) { *os << c.name; }

class RecordWritingFaults : public testing_support::ScratchDir,
                            public ::testing::WithParamInterface<phase_fault> {};

// Thirty records of 100 bytes take three writes, of 1,200, 1,200 and 600 bytes. FIX adds no
// trailer, so the third write is the last, as the cases for the last fill need.
TEST_P(RecordWritingFaults, StoresTheStatusOfTheFailingService) {
  OutputRig rig(600);
  ASSERT_TRUE(rig.area_ok);
  rig.set_type(engine::kFIX);
  for (int i = 0; i < 30; ++i) rig.add_record(std::string(100, static_cast<char>('a' + i % 26)));
  rig.destination();
  // This has to come before write_pass, where the create, writes and close happen.
  GetParam().arrange(rig.services);
  EXPECT_FALSE(rig.write_pass());
  EXPECT_EQ(rig.st.output.failure().code, GetParam().status);
}

// A short write ends the pass like a failed one: 1,199 of 1,200 bytes, or 0 of 600, gives
// kWriteOutput.
INSTANTIATE_TEST_SUITE_P(
    Services, RecordWritingFaults,
    ::testing::Values(
        phase_fault{"CreateFails",
                    [](dos::faulty_services& d) { d.fail_nth(dos::service_call::create, 1, "OUT"); },
                    engine::status::kCreateDestination},
        phase_fault{"FirstFillFails",
                    [](dos::faulty_services& d) { d.fail_nth(dos::service_call::write, 1); },
                    engine::status::kWriteOutput},
        phase_fault{"FirstFillShort",
                    [](dos::faulty_services& d) { d.short_nth(dos::service_call::write, 1, 1199); },
                    engine::status::kWriteOutput},
        phase_fault{"LastFillFails", [](dos::faulty_services& d) { d.fail_nth(dos::service_call::write, 3); },
                    engine::status::kWriteOutput},
        phase_fault{"LastFillShort",
                    [](dos::faulty_services& d) { d.short_nth(dos::service_call::write, 3, 0); },
                    engine::status::kWriteOutput},
        phase_fault{"CloseFails", [](dos::faulty_services& d) { d.fail_nth(dos::service_call::close, 1); },
                    engine::status::kCloseDestination}),
    [](const ::testing::TestParamInfo<phase_fault>& param) { return std::string(param.param.name); });

}  // namespace
