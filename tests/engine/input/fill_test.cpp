// fill_sort_area and scan_read over real files: numbering across the files
// of a list, the record limit, records that run past a chunk's end, a
// descriptor table that fills in the middle of a read, end markers, and
// every status of reading through faulty_services.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/descriptor.h"
#include "engine/core/status_codes.h"
#include "engine/input/input_files.h"
#include "engine/input/record_reading.h"
#include "tests/engine/input/input_rig.h"
#include "tests/support/test_support.h"

namespace {

using input_testing::bytes;
using input_testing::delivered;
using input_testing::expected_lines;
using input_testing::InputRig;
using input_testing::text_lines;
using testing_support::write_file;

// Fixture for the fill tests. Input files are real files that a test writes under short names such
// as A and B; the InputRig made from the specification then drives the reading and exposes the
// engine state as rig.st.
class Fill : public testing_support::ScratchDir {};

// A is 5 + 8 + 12 = 25 bytes and B is 3 + 7 = 10. The fourth record therefore starts at rba 25,
// and input_offset ends at 35. Numbers and offsets must not start again at a file change, or two
// records of one run would share them.
TEST_F(Fill, NumbersRecordsOnAcrossTheFilesOfTheList) {
  const std::string a = "one\r\nsecond\r\nthird line\r\n";
  const std::string b = "4\r\nfifth\r\n";
  write_file("A", a);
  write_file("B", b);
  InputRig rig("A+B");
  ASSERT_TRUE(rig.allocate());
  std::vector<delivered> records;
  // Reading the list must look the same as reading one file that holds A and B joined, so the
  // expected records are made from the joined text.
  ASSERT_TRUE(rig.drain(records));
  // The first record of B continues the numbering of A; its rba is the sum of A's lengths.
  EXPECT_EQ(records, expected_lines(a + b));
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[3].rrn, 4u);
  EXPECT_EQ(records[3].rba, a.size());
  EXPECT_EQ(rig.st.input.records_read, 5u);
  EXPECT_EQ(rig.st.input.input_offset, a.size() + b.size());
  // The last file must be closed once the data has ended, not merely read to its end.
  EXPECT_EQ(rig.st.input.open, 0);
  EXPECT_EQ(rig.st.status.code, 0);
}

// Plus, comma, blank, tab, CR, LF and parentheses separate names, and several in a row count as
// one separator. Text in square brackets is passed over, so "[A] B" names B alone. Double quotes
// keep a blank inside a name, which is why a file called "A B" exists next to A and B.
TEST_F(Fill, CutsTheSpecificationIntoNames) {
  write_file("A", "a1\r\na2\r\n");
  write_file("B", "b1\r\n");
  write_file("A B", "q\r\n");
  struct spec_case {
    std::string spec;
    std::string records;
  };
  const std::vector<spec_case> cases = {
      {"A+B", "a1\r\na2\r\nb1\r\n"},
      {"A B", "a1\r\na2\r\nb1\r\n"},
      {"A,B", "a1\r\na2\r\nb1\r\n"},
      {" (A)\t+\r\nB) ", "a1\r\na2\r\nb1\r\n"},
      {"[A] B", "b1\r\n"},
      {"A [B + A] B", "a1\r\na2\r\nb1\r\n"},
      {"\"A B\"+A", "q\r\na1\r\na2\r\n"},
      {"B", "b1\r\n"},
  };
  for (const spec_case& c : cases) {
    // A new rig per specification keeps the numbering at 1 and offset 0, as expected_lines
    // assumes.
    InputRig rig(c.spec);
    ASSERT_TRUE(rig.allocate());
    std::vector<delivered> records;
    EXPECT_TRUE(rig.drain(records)) << c.spec;
    EXPECT_EQ(records, expected_lines(c.records)) << c.spec;
  }
}

// The two first files hold exactly the 10 records allowed, so the limit is noticed in the third.
// That file must still be closed, although its reading stops at once, which gives three close
// calls.
TEST_F(Fill, LimitEndsReadingInTheThirdFile) {
  write_file("F1", text_lines("a", 5));
  write_file("F2", text_lines("b", 5));
  write_file("F3", text_lines("c", 5));
  InputRig rig("F1+F2+F3");
  rig.limit(10);
  ASSERT_TRUE(rig.allocate());
  std::vector<delivered> records;
  ASSERT_TRUE(rig.drain(records));
  EXPECT_EQ(records, expected_lines(text_lines("a", 5) + text_lines("b", 5)));
  // The third file's first record is read and numbered 11, then held back.
  EXPECT_EQ(rig.st.input.records_read, 11u);
  // Reaching the limit sets the same flag as the end of the data, so no further pass is started
  // for the unread lines of F3.
  EXPECT_EQ(rig.st.input.exhausted, 1);
  EXPECT_EQ(rig.services.calls(dos::service_call::close), 3);
}

// The lower edge of the limit: the record is numbered before it is compared with the limit. Record
// 1 exceeds 0 and is held back, so records_read is 1 although nothing is delivered.
TEST_F(Fill, LimitOfZeroDeliversNothing) {
  write_file("A", text_lines("a", 3));
  InputRig rig("A");
  rig.limit(0);
  ASSERT_TRUE(rig.allocate());
  std::vector<delivered> records;
  ASSERT_TRUE(rig.drain(records));
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(rig.st.input.records_read, 1u);
}

// Two chunks of 64 bytes and lines of 30: the third line does not fit into
// the first chunk and is read again at the start of the second.
TEST_F(Fill, RecordThatRunsPastAChunkEndMovesToTheNextChunk) {
  const std::string data = text_lines("r", 5, 30);
  write_file("A", data);
  InputRig rig("A");
  ASSERT_TRUE(rig.allocate());
  // Chunk sizes are given in units of 16 bytes, so 4 stands for 64 bytes. The call comes after
  // allocate because it replaces the layout of the area.
  rig.use_chunks({4, 4});
  ASSERT_TRUE(rig.fill());
  const auto first = rig.pass_records();
  const auto all = expected_lines(data);
  // Two lines take 60 of a chunk's 64 bytes, so two chunks hold four of the five lines.
  ASSERT_EQ(first, std::vector<delivered>(all.begin(), all.begin() + 4));
  const uint8_t* third = engine::descriptor_at(rig.st.area, 2);
  // The position is checked as well as the content: a record must lie whole in one segment, so the
  // third one starts at offset 0 of the second chunk and not in the 4 bytes left over in the
  // first.
  EXPECT_EQ(engine::d_segment(third), rig.st.area.chunks[1].segment);
  EXPECT_EQ(engine::d_offset(third), 0);
  EXPECT_EQ(rig.st.input.exhausted, 0);
  // No room for the fifth line in the last chunk: the next pass begins with it.
  ASSERT_TRUE(rig.fill());
  EXPECT_EQ(rig.pass_records(), std::vector<delivered>(all.begin() + 4, all.end()));
  EXPECT_EQ(rig.st.input.exhausted, 1);
}

// With a single chunk there is no next chunk to move a cut line to, so it must wait for the next
// pass. Five lines of 30 bytes come two at a time, then the last alone; numbers and offsets run on
// across the passes.
TEST_F(Fill, OneChunkSpreadsTheFileOverPasses) {
  const std::string data = text_lines("r", 5, 30);
  write_file("A", data);
  InputRig rig("A");
  ASSERT_TRUE(rig.allocate());
  rig.use_chunks({4});
  std::vector<delivered> records;
  std::vector<size_t> per_pass;
  ASSERT_TRUE(rig.drain(records, &per_pass));
  EXPECT_EQ(records, expected_lines(data));
  EXPECT_EQ(per_pass, (std::vector<size_t>{2, 2, 1}));
}

// Here the table of three descriptors ends a pass, not the chunk. Lines already in memory behind
// the third must open the next pass: dropping them would lose records, and counting them twice
// would shift rrn and rba. Ten lines give passes of 3, 3, 3 and 1.
TEST_F(Fill, DescriptorTableFillingMidReadLosesAndRepeatsNothing) {
  const std::string data = text_lines("line", 10, 12);
  write_file("A", data);
  InputRig rig("A");
  ASSERT_TRUE(rig.allocate());
  rig.limit_descriptors(3);
  std::vector<delivered> records;
  std::vector<size_t> per_pass;
  ASSERT_TRUE(rig.drain(records, &per_pass));
  EXPECT_EQ(records, expected_lines(data));
  EXPECT_EQ(per_pass, (std::vector<size_t>{3, 3, 3, 1}));
}

// Combines both limits with a file change. A 48-byte chunk takes two 22-byte lines and cuts the
// third; the table of four then fills in the 80-byte chunk after two more lines. B's 17-byte lines
// shift the cuts again.
TEST_F(Fill, SmallChunksAndASmallTableOverTwoFiles) {
  const std::string a = text_lines("a", 9, 22);
  const std::string b = text_lines("bb", 7, 17);
  write_file("A", a);
  write_file("B", b);
  InputRig rig("A B");
  ASSERT_TRUE(rig.allocate());
  rig.use_chunks({3, 5, 2});
  rig.limit_descriptors(4);
  std::vector<delivered> records;
  ASSERT_TRUE(rig.drain(records));
  EXPECT_EQ(records, expected_lines(a + b));
}

// The first record of B does not fit into the rest of the chunk behind A's
// data: it goes to the next chunk like any other record.
TEST_F(Fill, LaterFilesFirstRecordMovesToTheNextChunk) {
  const std::string a = text_lines("a", 1, 40);
  const std::string b = text_lines("b", 1, 40) + text_lines("c", 1, 20);
  write_file("A", a);
  write_file("B", b);
  InputRig rig("A+B");
  ASSERT_TRUE(rig.allocate());
  rig.use_chunks({4, 4});
  ASSERT_TRUE(rig.fill());
  // A leaves 24 bytes in the first chunk, too few for the 40-byte line of B. The second chunk then
  // takes 40 + 20 = 60 bytes, so one fill delivers all three records.
  EXPECT_EQ(rig.pass_records(), expected_lines(a + b));
  const uint8_t* second = engine::descriptor_at(rig.st.area, 1);
  EXPECT_EQ(engine::d_segment(second), rig.st.area.chunks[1].segment);
  EXPECT_EQ(engine::d_offset(second), 0);
  EXPECT_EQ(rig.st.input.exhausted, 1);
}

// The same cut with no second chunk: the 24 bytes behind A's line cannot hold B's first, so it
// must open the next pass. Each 40-byte line thus gets a pass of its own.
TEST_F(Fill, LaterFilesFirstRecordInTheLastChunkStartsTheNextPass) {
  const std::string a = text_lines("a", 1, 40);
  const std::string b = text_lines("b", 2, 40);
  write_file("A", a);
  write_file("B", b);
  InputRig rig("A+B");
  ASSERT_TRUE(rig.allocate());
  rig.use_chunks({4});
  std::vector<delivered> records;
  std::vector<size_t> per_pass;
  ASSERT_TRUE(rig.drain(records, &per_pass));
  EXPECT_EQ(records, expected_lines(a + b));
  EXPECT_EQ(per_pass, (std::vector<size_t>{1, 1, 1}));
}

// A line of 70 bytes fits no 64-byte chunk, and records are not spread over two. Moving it on to
// an empty chunk does not help, so reading must stop with a status instead of trying forever.
// "A+LONG" meets the same line as a later file's first record, behind data already in the chunk.
TEST_F(Fill, RecordLongerThanAChunkFailsWith245) {
  for (const std::string spec : {"LONG", "A+LONG"}) {
    write_file("A", text_lines("a", 1, 10));
    write_file("LONG", text_lines("x", 1, 70));
    InputRig rig(spec);
    ASSERT_TRUE(rig.allocate());
    rig.use_chunks({4, 4});
    std::vector<delivered> records;
    EXPECT_FALSE(rig.drain(records)) << spec;
    EXPECT_EQ(rig.st.status.code, engine::status::kNoCompleteRecord) << spec;
  }
}

// Neither the unfinished "half" nor the text behind the marker is delivered, and none of it counts
// in the rba: the record after the 4-byte first line is at 4. ended_with_marker tells how the last
// file of the list ended, so the order of the files decides it.
TEST_F(Fill, EndByteEndsAFileAndTheNextGoesOn) {
  write_file("A", "l1\r\nhalf\032rest\r\n");
  write_file("B", "l2\r\n");
  {
    InputRig rig("A+B");
    ASSERT_TRUE(rig.allocate());
    std::vector<delivered> records;
    ASSERT_TRUE(rig.drain(records));
    EXPECT_EQ(records, (std::vector<delivered>{{1, 0, "l1\r\n"}, {2, 4, "l2\r\n"}}));
    EXPECT_EQ(rig.st.input.ended_with_marker, 0);  // B ends without one
  }
  {
    InputRig rig("B+A");
    ASSERT_TRUE(rig.allocate());
    std::vector<delivered> records;
    ASSERT_TRUE(rig.drain(records));
    EXPECT_EQ(records, (std::vector<delivered>{{1, 0, "l2\r\n"}, {2, 4, "l1\r\n"}}));
    EXPECT_EQ(rig.st.input.ended_with_marker, 1);
  }
}

// An end marker at the very end of a full chunk leaves no room in it: the
// next file starts in the next chunk.
TEST_F(Fill, EndMarkerFillingTheChunkExactly) {
  // Three lines of 21 bytes and the marker make 64 bytes, exactly one chunk. The second chunk has
  // 16 bytes, enough for B's single 3-byte line.
  write_file("A", text_lines("a", 3, 21) + "\x1A");
  write_file("B", "b\r\n");
  InputRig rig("A B");
  ASSERT_TRUE(rig.allocate());
  rig.use_chunks({4, 1});
  std::vector<delivered> records;
  ASSERT_TRUE(rig.drain(records));
  EXPECT_EQ(records, expected_lines(text_lines("a", 3, 21) + "b\r\n"));
}

// The unfinished "no end" is no error and adds nothing to input_offset, which stays at the two
// 3-byte lines. The empty B behind it checks that the leftover bytes do not stop the list or
// become a record at the file change.
TEST_F(Fill, LastLineWithoutLineEndIsDropped) {
  write_file("A", "a\r\nb\r\nno end");
  write_file("B", "");
  InputRig rig("A+B");
  ASSERT_TRUE(rig.allocate());
  std::vector<delivered> records;
  ASSERT_TRUE(rig.drain(records));
  EXPECT_EQ(records, expected_lines("a\r\nb\r\n"));
  EXPECT_EQ(rig.st.status.code, 0);
  EXPECT_EQ(rig.st.input.input_offset, 6u);
}

TEST_F(Fill, CiEndWordEndsTheFile) {
  // Length words are low byte first and count their own two bytes, so 4 and 3 frame "xy" and "z",
  // and 2 ends the file. The well-formed record of length 5 behind it must not appear. B's record
  // has rba 4 + 3 = 7, as the end word adds nothing.
  write_file("A", bytes({4, 0, 'x', 'y', 3, 0, 'z', 2, 0, 5, 0, 'n', 'o', 'p'}));
  write_file("B", bytes({3, 0, 'q'}));
  InputRig rig("A+B");
  rig.set_type(engine::kCI);
  ASSERT_TRUE(rig.allocate());
  std::vector<delivered> records;
  ASSERT_TRUE(rig.drain(records));
  EXPECT_EQ(records,
            (std::vector<delivered>{
                {1, 0, bytes({4, 0, 'x', 'y'})}, {2, 4, bytes({3, 0, 'z'})}, {3, 7, bytes({3, 0, 'q'})}}));
}

// A length that counts its own word cannot be below 2, and a length of 0 would never move reading
// forward. The valid record in front shows that the word is also checked in the middle of the
// data.
TEST_F(Fill, CiLengthWordBelowTwoFailsWith245) {
  for (int word : {0, 1}) {
    write_file("A", bytes({3, 0, 'a', word, 0, 'b', 'c'}));
    InputRig rig("A");
    rig.set_type(engine::kCI);
    ASSERT_TRUE(rig.allocate());
    std::vector<delivered> records;
    EXPECT_FALSE(rig.drain(records));
    EXPECT_EQ(rig.st.status.code, engine::status::kNoCompleteRecord) << word;
  }
}

// These types divide the data by the record length, so zero can never make progress. The check
// must come before any file is touched, hence the count of zero open calls. fill is called without
// open_inputs, so no header supplies a length for CR or MR.
TEST_F(Fill, FixedLengthZeroFailsWith216BeforeReading) {
  for (engine::file_type_index type : {engine::kFIX, engine::kFE, engine::kCR, engine::kMR}) {
    write_file("A", "abcdef");
    InputRig rig("A");
    rig.set_type(type, 0);
    ASSERT_TRUE(rig.allocate());
    EXPECT_FALSE(rig.fill());
    EXPECT_EQ(rig.st.status.code, engine::status::kReadInput) << type;
    EXPECT_EQ(rig.services.calls(dos::service_call::open), 0) << type;
  }
}

// The three bytes are skipped at the start of both files and do not count in the rba: "AAAA" is at
// 0 and "CCCC" at 8, not at 3 and 14.
TEST_F(Fill, BypassAppliesToEveryFileOfTheList) {
  write_file("A", "hdrAAAABBBB");
  write_file("B", "xyzCCCCDD");
  InputRig rig("A+B");
  rig.set_type(engine::kFIX, 4);
  rig.bypass(3);
  ASSERT_TRUE(rig.allocate());
  std::vector<delivered> records;
  ASSERT_TRUE(rig.drain(records));
  // DD is an incomplete last record of B and is dropped.
  EXPECT_EQ(records, (std::vector<delivered>{{1, 0, "AAAA"}, {2, 4, "BBBB"}, {3, 8, "CCCC"}}));
}

// Slot length 8: a header slot, then the slots of flags.
std::string mi_file(const std::string& flags, uint16_t header_word = 6) {
  // The header word is stored low byte first; the default of 6 belongs to the 8-byte slots built
  // here, and the filler brings the header itself to one slot.
  std::string s = bytes({header_word & 0xFF, header_word >> 8}) + std::string(6, 'h');
  // Moves on for unflagged slots alone, so the letters number the records to be delivered:
  // "x.xx.x." gives a, b and c however many flagged slots lie between.
  char n = 'a';
  for (char f : flags)
    s += std::string(".") + (f == 'x' ? '\x80' : '\x01') + std::string(6, f == 'x' ? '-' : n++);
  return s;
}

// The record that mi_file makes of a slot with data character c.
std::string mi_record(char c) { return std::string(".\x01") + std::string(6, c); }

TEST_F(Fill, FlaggedMiSlotsLeaveNoGapInTheNumbering) {
  write_file("A", mi_file("x.xx.x."));
  InputRig rig("A");
  rig.set_type(engine::kMI);
  ASSERT_TRUE(rig.allocate());
  // No record length was set for the type; it comes from the file's header, so the open step has
  // to run before records are read.
  ASSERT_TRUE(rig.open_inputs());
  std::vector<delivered> records;
  ASSERT_TRUE(rig.drain(records));
  ASSERT_EQ(records.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(records[i].rrn, i + 1);
    EXPECT_EQ(records[i].rba, 8 * i);  // flagged slots add nothing to input_offset
    EXPECT_EQ(records[i].data, mi_record(static_cast<char>('a' + i)));
  }
}

// A chunk of 64 bytes holds 8 slots; 20 flagged slots fill more than two
// chunks before the first record.
TEST_F(Fill, LongRunOfFlaggedMiSlotsIsReadThrough) {
  write_file("A", mi_file(std::string(20, 'x') + ".."));
  InputRig rig("A");
  rig.set_type(engine::kMI);
  ASSERT_TRUE(rig.allocate());
  ASSERT_TRUE(rig.open_inputs());
  rig.use_chunks({4});
  std::vector<delivered> records;
  ASSERT_TRUE(rig.drain(records)) << rig.st.status.code;
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].rrn, 1u);
  EXPECT_EQ(records[1].rrn, 2u);
  EXPECT_EQ(records[1].data, mi_record('b'));
}

TEST_F(Fill, MiAndMrFilesOfAListAreReadWithTheFirstFilesSlot) {
  for (engine::file_type_index type : {engine::kMI, engine::kMR}) {
    write_file("A", mi_file(".."));
    // B's header word would suggest a longer slot than A's. Read with A's 8 bytes, B gives its
    // header slot, one record and 4 bytes that are dropped as incomplete. The record lands at rba
    // 16, behind A's two.
    write_file("B", mi_file(".", 10) + std::string(4, 'z'));  // B's header word is not read
    InputRig rig("A+B");
    rig.set_type(type);
    ASSERT_TRUE(rig.allocate());
    ASSERT_TRUE(rig.open_inputs());
    std::vector<delivered> records;
    ASSERT_TRUE(rig.drain(records));
    ASSERT_EQ(records.size(), 3u) << type;
    EXPECT_EQ(records[2].data, mi_record('a'));
    EXPECT_EQ(records[2].rba, 16u);
  }
}

// CR: record length high byte first at 0, record count at 4; the count is
// the record limit.
TEST_F(Fill, CrCountWordLimitsTheRecords) {
  // A count of 0 gives no records, 2 stops before "ccc", and 5 states more than the file holds:
  // there the three that exist are delivered and the drain still succeeds.
  for (int count : {0, 2, 5}) {
    write_file("A", bytes({0, 3, 0, 0, count, 0}) + "aaabbbccc");
    InputRig rig("A");
    rig.set_type(engine::kCR);
    ASSERT_TRUE(rig.allocate());
    ASSERT_TRUE(rig.open_inputs());
    std::vector<delivered> records;
    ASSERT_TRUE(rig.drain(records));
    const std::vector<delivered> all = {{1, 0, "aaa"}, {2, 3, "bbb"}, {3, 6, "ccc"}};
    EXPECT_EQ(records, std::vector<delivered>(all.begin(), all.begin() + std::min(count, 3))) << count;
  }
}

// A record carries its data length before and after the data. Two data bytes make 1 + 2 + 1 = 4
// bytes with narrow prefixes and 2 + 2 + 2 = 6 with wide ones, which is the second record's rba.
// That second record has no data, just its two length fields, and still counts.
TEST_F(Fill, RvPrefixWidthComesFromTheHeader) {
  struct rv_case {
    std::string header;
    std::vector<std::string> records;
  };
  // Word 255 at offset 2: 1-byte prefixes; 256: 2-byte prefixes.
  const std::vector<rv_case> cases = {
      {bytes({0, 0, 255, 0}), {bytes({2, 'a', 'b', 2}), bytes({0, 0})}},
      {bytes({0, 0, 0, 1}), {bytes({2, 0, 'a', 'b', 2, 0}), bytes({0, 0, 0, 0})}},
  };
  for (const rv_case& c : cases) {
    std::string file = c.header;
    for (const std::string& r : c.records) file += r;
    write_file("A", file + "\x01");  // and an incomplete last record
    InputRig rig("A");
    rig.set_type(engine::kRV);
    ASSERT_TRUE(rig.allocate());
    ASSERT_TRUE(rig.open_inputs());
    std::vector<delivered> records;
    ASSERT_TRUE(rig.drain(records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (delivered{1, 0, c.records[0]}));
    EXPECT_EQ(records[1], (delivered{2, static_cast<uint32_t>(c.records[0].size()), c.records[1]}));
  }
}

// An empty file is a valid input: fill succeeds with no descriptors and marks the input exhausted.
// The flag must hold, or a second fill would open the file again and deliver it twice.
TEST_F(Fill, EmptyFileGivesNoRecords) {
  write_file("A", "");
  InputRig rig("A");
  ASSERT_TRUE(rig.allocate());
  ASSERT_TRUE(rig.fill());
  EXPECT_EQ(rig.st.pass.descriptors_used, 0);
  EXPECT_EQ(rig.st.input.exhausted, 1);
  // A fill after the end reads nothing again.
  ASSERT_TRUE(rig.fill());
  EXPECT_EQ(rig.services.calls(dos::service_call::open), 1);
}

// A record cut at a chunk's end, and the rest of a read behind a full
// descriptor table, are carried to the next read: the file is never moved
// back, so services that refuse every seek change nothing.
TEST_F(Fill, CutRecordsNeedNoSeek) {
  const std::string data = text_lines("r", 9, 30);
  write_file("A", data);
  for (const bool small_table : {false, true}) {
    SCOPED_TRACE(small_table ? "table of 2" : "chunks of 64 bytes");
    InputRig rig("A");
    ASSERT_TRUE(rig.allocate());
    rig.use_chunks({4, 4});
    if (small_table) rig.limit_descriptors(2);
    // Refuses every seek from the first on. No bypass is set, so none is needed to position the
    // file either.
    rig.services.fail_from(dos::service_call::seek, 1);
    std::vector<delivered> records;
    std::vector<size_t> per_pass;
    ASSERT_TRUE(rig.drain(records, &per_pass)) << rig.st.status.code;
    EXPECT_EQ(records, expected_lines(data));
    // In chunks of 64 bytes nine lines come two per chunk and four per pass; with the table of
    // two, the descriptors end each pass first.
    EXPECT_EQ(per_pass, small_table ? (std::vector<size_t>{2, 2, 2, 2, 1}) : (std::vector<size_t>{4, 4, 1}));
    EXPECT_EQ(rig.services.calls(dos::service_call::seek), 0);
  }
}

// One failure of reading: the file list, the fault or limits to set up, and the status expected.
// arrange runs after allocate and before the first record is read, since it may change the chunks
// and the table of the allocated area.
struct status_case {
  const char* name;
  std::string spec;
  std::function<void(InputRig&)> arrange;
  uint16_t status;
};

class FillStatus : public testing_support::ScratchDir, public ::testing::WithParamInterface<status_case> {};

// Both files exist in every case, with 150 and 60 bytes, so a failure comes from the specification
// or from arrange. The status must survive to the end of the drain, whichever pass or file it
// arose in.
TEST_P(FillStatus, ReportsTheFailingService) {
  const status_case& c = GetParam();
  write_file("first.txt", text_lines("f", 5, 30));
  write_file("second.txt", text_lines("s", 2, 30));
  InputRig rig(c.spec);
  ASSERT_TRUE(rig.allocate());
  c.arrange(rig);
  std::vector<delivered> records;
  EXPECT_FALSE(rig.drain(records));
  EXPECT_EQ(rig.st.status.code, c.status);
}

using dos::service_call;

// The numbers tell the failing step: 213 no name in the list, 214 open, 227 the seek over the
// bypass, 216 read, 220 close. A name of 64 characters counts as a failed open, not as a missing
// name. Failures in a later file or pass must give the same status as in the first.
INSTANTIATE_TEST_SUITE_P(
    Statuses, FillStatus,
    ::testing::Values(status_case{"NoName", " + [first.txt] ,", [](InputRig&) {}, 213},
                      status_case{"FirstOpen", "first.txt",
                                  [](InputRig& r) { r.services.fail_nth(service_call::open, 1); }, 214},
                      status_case{"MissingFile", "first.txt+none.txt", [](InputRig&) {}, 214},
                      status_case{"LaterOpen", "first.txt+second.txt",
                                  [](InputRig& r) { r.services.fail_nth(service_call::open, 1, "second"); },
                                  214},
                      status_case{"NameOf64Characters", std::string(64, 'n'), [](InputRig&) {}, 214},
                      status_case{"BypassSeek", "first.txt",
                                  [](InputRig& r) {
                                    // Without a bypass there is no seek that could fail.
                                    r.bypass(2);
                                    r.services.fail_nth(service_call::seek, 1);
                                  },
                                  227},
                      status_case{"BypassSeekOfTheSecondFile", "first.txt+second.txt",
                                  [](InputRig& r) {
                                    r.bypass(2);
                                    // One seek per file makes the second one that of second.txt.
                                    r.services.fail_nth(service_call::seek, 2);
                                  },
                                  227},
                      status_case{"Read", "first.txt",
                                  [](InputRig& r) { r.services.fail_nth(service_call::read, 1); }, 216},
                      status_case{"ReadOfALaterPass", "first.txt",
                                  [](InputRig& r) {
                                    // A single 64-byte chunk cannot take the 150 bytes of
                                    // first.txt, so the second read belongs to the second pass.
                                    r.use_chunks({4});
                                    r.services.fail_nth(service_call::read, 2);
                                  },
                                  216},
                      status_case{"CloseAtTheEnd", "first.txt+second.txt",
                                  [](InputRig& r) { r.services.fail_nth(service_call::close, 1); }, 220},
                      status_case{"CloseAtTheLimit", "first.txt",
                                  [](InputRig& r) {
                                    // The third of five lines exceeds the limit, so the file is
                                    // closed with data still unread; a failure of that close must
                                    // be reported too.
                                    r.limit(2);
                                    r.services.fail_nth(service_call::close, 1);
                                  },
                                  220},
                      status_case{"ReadOfTheNextChunkBehindACutRecord", "first.txt",
                                  [](InputRig& r) {
                                    // The first read ends 4 bytes into the third line. The second
                                    // read has to complete that line in the next chunk, and its
                                    // failure must not pass for an incomplete last record.
                                    r.use_chunks({4, 4});
                                    r.services.fail_nth(service_call::read, 2);
                                  },
                                  216},
                      status_case{"ReadOfTheNextPassBehindAFullTable", "first.txt",
                                  [](InputRig& r) {
                                    // The table is full after 60 bytes, while the 128-byte chunk
                                    // cannot take the whole file. The next pass starts from
                                    // carried bytes and still needs the read that fails.
                                    r.limit_descriptors(2);
                                    r.use_chunks({8});
                                    r.services.fail_nth(service_call::read, 2);
                                  },
                                  216}),
    [](const ::testing::TestParamInfo<status_case>& param) { return std::string(param.param.name); });

}  // namespace
