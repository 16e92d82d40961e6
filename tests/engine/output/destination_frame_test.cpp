// Header, trailer and record count of an output file.
#include <cstring>
#include <ostream>
#include <string>

#include "engine/core/work_files.h"
#include "engine/output/output.h"
#include "engine/records/file_types.h"
#include "engine/statements/keywords.h"
#include "tests/engine/output/output_rig.h"

namespace {

using testing_support::field_item;
using testing_support::generated_item;
using testing_support::to_end_item;

using output_testing::bytes;
using output_testing::OutputRig;
using testing_support::file_exists;
using testing_support::read_file;
using testing_support::write_file;

// Fixture for the tests that are not driven by a table. The table tests need a fixture with a
// parameter, so each table has its own, derived from the same ScratchDir.
class FileFrame : public testing_support::ScratchDir {};

// One file type with the length of the file before its trailer and the exact bytes that must
// follow. The length matters because padded types fill up to a multiple of the whole file, not of
// the trailer.
struct trailer_case {
  const char* name;
  engine::file_type_index file_type;
  bool outf;
  size_t written;  // bytes in the file before the trailer
  std::string trailer;
};

// Names the case in failure messages.
void PrintTo(const trailer_case& c, std::ostream* os) { *os << c.name; }

class Trailer : public testing_support::ScratchDir, public ::testing::WithParamInterface<trailer_case> {};

// Writes filler bytes, then only the trailer, and compares the whole file, so a trailer that is
// missing, too long or in the wrong place shows up. The filler is a letter that occurs in no
// expected trailer.
TEST_P(Trailer, EndsTheFileAsItsTypeSays) {
  const trailer_case& c = GetParam();
  OutputRig rig;
  ASSERT_TRUE(rig.area_ok);
  rig.set_type(c.file_type);
  // Each case gets the same end byte and GP lists, so the rows that expect no trailer also prove
  // that those types ignore these settings.
  rig.settings().outf(c.outf).eof_char(0x0D).gp_lists(";", "##");
  // GP writes its end marker only with this flag set; the test below covers the flag at 0.
  rig.st.input.ended_with_marker = 1;
  ASSERT_TRUE(rig.create());
  const std::string before(c.written, 'r');
  ASSERT_TRUE(rig.put(before));
  ASSERT_TRUE(rig.st.output.write_trailer(rig.st.input.ended_with_marker)) << rig.st.output.failure().code;
  ASSERT_TRUE(rig.close());
  EXPECT_EQ(read_file("OUT"), before + c.trailer);
}

std::string zeros(size_t n) { return std::string(n, '\0'); }
std::string ends(size_t n) { return std::string(n, '\x1A'); }

// The padded rows add up as follows. CR: 30 + 226 = 256, and a file already at 512 still gets 256
// more. CI: two end bytes come first, so 30 + 2 + 224 = 256, while 254 + 2 lands on 256 and a full
// block of zeros follows. DBI pads with 1Ah instead of zeros: 531 + 493 = 1,024. With OUTF the
// type no longer counts: FIX at 306 gets 206 zeros to reach 512, and FE writes padding in place of
// its end byte.
INSTANTIATE_TEST_SUITE_P(
    Types, Trailer,
    ::testing::Values(
        trailer_case{"CrPadsToTheNextMultiple", engine::kCR, false, 30, zeros(226)},
        trailer_case{"CrAtAMultipleGetsAFull256", engine::kCR, false, 512, zeros(256)},
        trailer_case{"CrEmpty", engine::kCR, false, 0, zeros(256)},
        trailer_case{"CiTwoEndBytesThenPadding", engine::kCI, false, 30, ends(2) + zeros(224)},
        trailer_case{"CiEndBytesReachAMultiple", engine::kCI, false, 254, ends(2) + zeros(256)},
        trailer_case{"CsAtAMultiple", engine::kCS, false, 256, ends(2) + zeros(254)},
        trailer_case{"DbiPadsWithEndBytesTo512", engine::kDBI, false, 531, ends(493)},
        trailer_case{"DbiAtAMultipleGetsAFull512", engine::kDBI, false, 1024, ends(512)},
        trailer_case{"Db3", engine::kDB3, false, 7, ends(1)},
        trailer_case{"Mp", engine::kMP, false, 7, ends(1)},
        trailer_case{"Pcb", engine::kPCB, false, 7, ends(1)},
        trailer_case{"Txt", engine::kTXT, false, 7, ends(1)},
        trailer_case{"FeWritesItsEndByte", engine::kFE, false, 7, "\r"},
        trailer_case{"GpWritesItsEndMarker", engine::kGP, false, 7, "##"},
        trailer_case{"Bt", engine::kBT, false, 7, ""}, trailer_case{"Fix", engine::kFIX, false, 7, ""},
        trailer_case{"Fu", engine::kFU, false, 7, ""}, trailer_case{"Mi", engine::kMI, false, 7, ""},
        trailer_case{"Mr", engine::kMR, false, 7, ""}, trailer_case{"Ms", engine::kMS, false, 7, ""},
        trailer_case{"Tab", engine::kTAB, false, 7, ""}, trailer_case{"Rv", engine::kRV, false, 7, ""},
        trailer_case{"OutfPadsLikeCrWhateverTheType", engine::kFIX, true, 306, zeros(206)},
        trailer_case{"OutfOnFe", engine::kFE, true, 256, zeros(256)}),
    [](const ::testing::TestParamInfo<trailer_case>& param) { return std::string(param.param.name); });

TEST_F(FileFrame, GpEndMarkerOnlyWhenTheInputEndedWithIt) {
  OutputRig rig;
  ASSERT_TRUE(rig.area_ok);
  rig.set_type(engine::kGP);
  rig.settings().gp_lists(";", "##");
  // The marker list is set as in the table above, so this flag alone keeps the marker out of the
  // file.
  rig.st.input.ended_with_marker = 0;
  ASSERT_TRUE(rig.create());
  ASSERT_TRUE(rig.put("a;b;"));
  ASSERT_TRUE(rig.st.output.write_trailer(rig.st.input.ended_with_marker));
  ASSERT_TRUE(rig.close());
  EXPECT_EQ(read_file("OUT"), "a;b;");
}

// A record count and the ten bytes the file must hold once the count is stored. Listing all ten
// shows the place, width and byte order of the field, and that its neighbours stay untouched.
struct count_case {
  const char* name;
  engine::file_type_index file_type;
  bool outf;
  uint32_t records;      // records written
  std::string expected;  // the 10 header bytes after the update
};

// Names the case in failure messages.
void PrintTo(const count_case& c, std::ostream* os) { *os << c.name; }

class RecordCount : public testing_support::ScratchDir, public ::testing::WithParamInterface<count_case> {};

TEST_P(RecordCount, StoresRecordsWrittenInTheHeader) {
  const count_case& c = GetParam();
  OutputRig rig;
  ASSERT_TRUE(rig.area_ok);
  rig.set_type(c.file_type);
  rig.settings().outf(c.outf);
  // The count is set directly, without writing that many records, so large values cost nothing and
  // the count cannot be confused with the size of the file.
  rig.st.output.restart_count();
  rig.st.output.count_kept(c.records);
  ASSERT_TRUE(rig.create());
  // Ten filler bytes stand in for a header. The update has to go back and overwrite part of them,
  // not append to the file.
  ASSERT_TRUE(rig.put(std::string(10, '\xEE')));
  ASSERT_TRUE(rig.st.output.update_record_count()) << rig.st.output.failure().code;
  ASSERT_TRUE(rig.close());
  EXPECT_EQ(read_file("OUT"), c.expected);
}

const std::string kE = "\xEE";

// Counts are stored low byte first: FF45h becomes 45 FF, and 12345h in the 32-bit DB3 field
// becomes 45 23 01 00. FFFFh is the largest count a 16-bit field can state. For TXT and FIX
// without OUTF the header must stay as it was.
INSTANTIATE_TEST_SUITE_P(
    Types, RecordCount,
    ::testing::Values(count_case{"Cr16BitsAtFour", engine::kCR, false, 0xFF45,
                                 kE + kE + kE + kE + bytes({0x45, 0xFF}) + kE + kE + kE + kE},
                      count_case{"Dbi16BitsAtOne", engine::kDBI, false, 0x2345,
                                 kE + bytes({0x45, 0x23}) + kE + kE + kE + kE + kE + kE + kE},
                      count_case{"Db3All32BitsAtFour", engine::kDB3, false, 0x00012345,
                                 kE + kE + kE + kE + bytes({0x45, 0x23, 0x01, 0x00}) + kE + kE},
                      count_case{"OutfAsCr", engine::kFIX, true, 0xFFFF,
                                 kE + kE + kE + kE + bytes({0xFF, 0xFF}) + kE + kE + kE + kE},
                      count_case{"TxtHasNone", engine::kTXT, false, 0x00012345, std::string(10, '\xEE')},
                      count_case{"FixHasNone", engine::kFIX, false, 0x00012345, std::string(10, '\xEE')}),
    [](const ::testing::TestParamInfo<count_case>& param) { return std::string(param.param.name); });

// A count field of 16 bits cannot state 65,536 records or more: the run
// fails (325) instead of writing the low 16 bits, and the output file
// stays as it was.
TEST_F(FileFrame, ACountPastItsSixteenBitFieldFails) {
  // These are the three layouts with a 16-bit field: CR, DBI, and any type under OUTF, for which
  // FIX stands here.
  for (const auto& [type, outf] :
       {std::pair{engine::kCR, false}, std::pair{engine::kDBI, false}, std::pair{engine::kFIX, true}}) {
    SCOPED_TRACE(engine::keyword_name(engine::keywords::file_types, type));
    write_file("OUT", "old");
    OutputRig rig;
    ASSERT_TRUE(rig.area_ok);
    rig.set_type(type);
    rig.settings().outf(outf);
    rig.st.output.restart_count();
    // One more than the field can state; its low 16 bits are 0, so a cut-off count would claim an
    // empty file.
    rig.st.output.count_kept(0x10000);
    ASSERT_TRUE(rig.create());
    ASSERT_TRUE(rig.put(std::string(10, '\xEE')));
    EXPECT_FALSE(rig.st.output.finish(false));
    EXPECT_EQ(rig.st.output.failure().code, engine::status::kCountFieldFull);
    // The disk is checked only after reset(), since the point is what a failed run leaves behind
    // once its output has been given up.
    rig.st.output.reset();
    EXPECT_EQ(read_file("OUT"), "old");
    EXPECT_TRUE(testing_support::temporaries_left().empty());
  }
}

// OUTF with a FIX input of 100-byte records: record length high byte
// first, a zero word, the count (filled in at the end), the records, zero
// padding to a multiple of 256.
TEST_F(FileFrame, OutfFramesAFixOutputLikeCr) {
  OutputRig rig(dos::kDefaultFreeParagraphs, 100);
  ASSERT_TRUE(rig.area_ok);
  rig.set_type(engine::kFIX);
  rig.settings().outf().keep_header();
  std::string records;
  for (char c : {'x', 'y', 'z'}) {
    rig.add_record(std::string(100, c));
    records += std::string(100, c);
  }
  rig.destination();
  ASSERT_TRUE(rig.write_pass()) << rig.st.output.failure().code;
  // 64h is the record length of 100, and 3 is the count, low byte first. Six header bytes and 3 *
  // 100 record bytes make 306, so 206 zeros fill the file up to 512.
  EXPECT_EQ(read_file("OUT"), bytes({0x00, 0x64, 0, 0, 3, 0}) + records + zeros(512 - 306));
}

TEST_F(FileFrame, OutfHeaderWithOutrTakesTheItemLengths) {
  OutputRig rig;
  ASSERT_TRUE(rig.area_ok);
  rig.set_type(engine::kFIX);
  // The input length of 100 must not reach the header, because OUTREC builds records of another
  // length: 2 + 300 + 6 = 308, which is 0134h, high byte first.
  rig.settings().record_length(100).outf().outrec(
      {generated_item(engine::kItemRecl, 2), field_item(1, 300), generated_item(engine::kItemArrn, 6)});
  ASSERT_TRUE(rig.create());
  // Only the header step runs here, so the count word keeps the zeros it is first written with.
  ASSERT_TRUE(rig.st.output.copy_header()) << rig.st.output.failure().code;
  ASSERT_TRUE(rig.close());
  EXPECT_EQ(read_file("OUT"), bytes({0x01, 0x34, 0, 0, 0, 0}));  // 308 bytes
}

TEST_F(FileFrame, OutfHeaderRefusesAToEndItem) {
  OutputRig rig;
  ASSERT_TRUE(rig.area_ok);
  rig.set_type(engine::kFIX);
  // A to-end item takes whatever is left of each record, so there is no single record length to
  // put in the header.
  rig.settings().outf().outrec({field_item(1, 4), to_end_item(5)});
  ASSERT_TRUE(rig.create());
  EXPECT_FALSE(rig.st.output.copy_header());
  EXPECT_EQ(rig.st.output.failure().code, engine::status::kOutfWithToEnd);
  ASSERT_TRUE(rig.close());
  // The refusal comes before the first header byte is written, so the file is created but stays
  // empty.
  EXPECT_EQ(read_file("OUT"), "");
}

// The kept header is copied from the header work file through the output
// buffer (1,200 bytes here), which then holds the records.
TEST_F(FileFrame, KeptHeaderIsCopiedWholeAndTheWorkFileStays) {
  // Lengths around the 1,200-byte buffer: nothing to copy, less than one fill, exactly one,
  // exactly two, and two with a rest of 601 bytes. The exact multiples would show a copy loop that
  // stops too early or repeats a fill.
  for (size_t header_length : {size_t{0}, size_t{5}, size_t{1200}, size_t{2400}, size_t{3001}}) {
    SCOPED_TRACE(header_length);
    OutputRig rig(600);
    ASSERT_TRUE(rig.area_ok);
    std::string header;
    // i * 7 alone repeats every 256 bytes; adding i / 256 shifts each block by one. Byte 0 is 0
    // and byte 256 is 1, so blocks that are swapped or copied twice do not compare equal.
    for (size_t i = 0; i < header_length; ++i) header.push_back(static_cast<char>(i * 7 + i / 256));
    write_file("SORTWORK.00Z", header);
    ASSERT_TRUE(rig.hold_header_work_file());
    rig.settings().keep_header();
    rig.add_record("rec1");
    rig.add_record("rec2");
    rig.destination();
    ASSERT_TRUE(rig.write_pass()) << rig.st.output.failure().code;
    EXPECT_EQ(read_file("OUT"), header + "rec1rec2\x1A");
    EXPECT_EQ(read_file("SORTWORK.00Z"), header);
  }
}

TEST_F(FileFrame, HeaderWorkFileNameFollowsWorkAndUser) {
  OutputRig rig;
  ASSERT_TRUE(rig.area_ok);
  rig.settings().user('7');
  write_file("SORTWORK.70Z", "HDR");
  // A decoy under the name used without a user character. Opening it by mistake would put "wrong"
  // in the output instead of "HDR".
  write_file("SORTWORK.00Z", "wrong");
  ASSERT_TRUE(rig.hold_header_work_file());
  ASSERT_TRUE(rig.create());
  ASSERT_TRUE(rig.st.output.copy_header()) << rig.st.output.failure().code;
  ASSERT_TRUE(rig.close());
  EXPECT_EQ(read_file("OUT"), "HDR");
}

// A service call to break and the status the run must then report. The same kind of call serves
// several steps, so each row picks its step by the number of the call.
struct frame_fault {
  const char* name;
  bool outf;
  void (*arrange)(dos::faulty_services&);
  uint16_t status;
};

// Names the case in failure messages.
void PrintTo(const frame_fault& c, std::ostream* os) { *os << c.name; }

class FrameFaults : public testing_support::ScratchDir, public ::testing::WithParamInterface<frame_fault> {};

// A CR output with a kept header of 2,000 bytes, written through a
// 1,200-byte buffer: create, then header reads and writes, the records,
// the padding, the count.
TEST_P(FrameFaults, StoresTheStatusOfTheFailingService) {
  const frame_fault& c = GetParam();
  OutputRig rig(600, 10);
  ASSERT_TRUE(rig.area_ok);
  // The OUTF rows use FIX, which shows that the six-byte header comes from OUTF and not from the
  // type. That header replaces the kept one, so it takes a single write.
  rig.set_type(c.outf ? engine::kFIX : engine::kCR);
  rig.settings().outf(c.outf).keep_header();
  write_file("SORTWORK.00Z", std::string(2000, 'h'));
  ASSERT_TRUE(rig.hold_header_work_file());
  rig.add_record("0123456789");
  rig.destination();
  // The fault is set last, so it can only hit calls made by write_pass() and not the preparation
  // above.
  c.arrange(rig.services);
  EXPECT_FALSE(rig.write_pass());
  EXPECT_EQ(rig.st.output.failure().code, c.status);
}

using S = dos::service_call;

// Call numbers follow the order of the steps. For CR, the 2,000-byte header takes reads and writes
// 1 and 2 (1,200 and 800 bytes), write 3 is the records, write 4 the padding and write 5 the
// count; seek 1 rewinds the header file, seek 2 goes to the trailer and seek 3 to the count. With
// OUTF the header is one write, so the count is write 4. A step added to or taken from the pass
// shifts these numbers. Short writes, such as 5 of the 6 OUTF header bytes, must fail like refused
// ones.
INSTANTIATE_TEST_SUITE_P(
    Services, FrameFaults,
    ::testing::Values(
        frame_fault{"HeaderRewind", false, [](dos::faulty_services& d) { d.fail_nth(S::seek, 1); },
                    engine::status::kOpenHeaderWork},
        frame_fault{"HeaderFirstRead", false, [](dos::faulty_services& d) { d.fail_nth(S::read, 1); },
                    engine::status::kReadHeaderWork},
        frame_fault{"HeaderSecondRead", false, [](dos::faulty_services& d) { d.fail_nth(S::read, 2); },
                    engine::status::kReadHeaderWork},
        frame_fault{"HeaderWrite", false, [](dos::faulty_services& d) { d.fail_nth(S::write, 2); },
                    engine::status::kWriteHeader},
        frame_fault{"HeaderWriteShort", false,
                    [](dos::faulty_services& d) { d.short_nth(S::write, 1, 1000); },
                    engine::status::kWriteHeader},
        frame_fault{"OutfHeaderWrite", true, [](dos::faulty_services& d) { d.fail_nth(S::write, 1); },
                    engine::status::kWriteHeader},
        frame_fault{"OutfHeaderShort", true, [](dos::faulty_services& d) { d.short_nth(S::write, 1, 5); },
                    engine::status::kWriteHeader},
        frame_fault{"RecordsWrite", false, [](dos::faulty_services& d) { d.fail_nth(S::write, 3); },
                    engine::status::kWriteOutput},
        frame_fault{"TrailerPosition", false, [](dos::faulty_services& d) { d.fail_nth(S::seek, 2); },
                    engine::status::kWriteTrailer},
        frame_fault{"TrailerWrite", false, [](dos::faulty_services& d) { d.fail_nth(S::write, 4); },
                    engine::status::kWriteTrailer},
        frame_fault{"TrailerWriteShort", false, [](dos::faulty_services& d) { d.short_nth(S::write, 4, 3); },
                    engine::status::kWriteTrailer},
        frame_fault{"CountPosition", false, [](dos::faulty_services& d) { d.fail_nth(S::seek, 3); },
                    engine::status::kRecordCount},
        frame_fault{"CountWrite", false, [](dos::faulty_services& d) { d.fail_nth(S::write, 5); },
                    engine::status::kRecordCount},
        frame_fault{"CountWriteShort", false, [](dos::faulty_services& d) { d.short_nth(S::write, 5, 1); },
                    engine::status::kRecordCount},
        frame_fault{"OutfCountWrite", true, [](dos::faulty_services& d) { d.fail_nth(S::write, 4); },
                    engine::status::kRecordCount},
        frame_fault{"DestinationClose", false, [](dos::faulty_services& d) { d.fail_nth(S::close, 1); },
                    engine::status::kCloseDestination}),
    [](const ::testing::TestParamInfo<frame_fault>& param) { return std::string(param.param.name); });

// The header work file is copied through the run's own handle, which
// stays the run's (closed at its end) also after a failed copy.
TEST_F(FileFrame, FailedHeaderCopyKeepsTheHeaderWorkFileForTheRunsEnd) {
  OutputRig rig(600);
  ASSERT_TRUE(rig.area_ok);
  write_file("SORTWORK.00Z", std::string(2000, 'h'));
  ASSERT_TRUE(rig.hold_header_work_file());
  ASSERT_TRUE(rig.create());
  // Set after create(), so the first write to fail is the first part of the header.
  rig.services.fail_nth(dos::service_call::write, 1);
  EXPECT_FALSE(rig.st.output.copy_header());
  EXPECT_EQ(rig.st.output.failure().code, engine::status::kWriteHeader);
  // No close at all may have happened yet: the failed copy only reports its status and leaves both
  // files open.
  EXPECT_EQ(rig.services.calls(dos::service_call::close), 0);
  EXPECT_TRUE(rig.st.work_files.header.is_open());
}

}  // namespace
