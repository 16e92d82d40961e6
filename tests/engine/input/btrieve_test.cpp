// The fill of file type BT through the record manager: records placed into
// the chunks, records that do not fit moved to the next chunk or pass by
// their position, the descriptor table, the limit, input lists, owner
// names, and every status the record manager can fail a run with.
#include "engine/input/btrieve.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/descriptor.h"
#include "engine/core/sort_area.h"
#include "engine/core/status_codes.h"
#include "engine/run_control.h"
#include "platform/faulty_dos.h"
#include "tests/engine/input/btrieve_test_manager.h"
#include "tests/support/state_builder.h"
#include "tests/support/test_support.h"

namespace {

using btrieve_testing::TestRecordManager;
using engine::engine_state;
namespace bt = btrieve_testing;

// A record of n bytes whose content tells it apart from every other.
std::string rec(int number, size_t n) {
  // With n = 6, record 1 is "R1:efg": the prefix fills three bytes, and each further letter
  // depends on the position and the number.
  std::string s = "R" + std::to_string(number) + ":";
  while (s.size() < n) s += static_cast<char>('a' + (s.size() + static_cast<size_t>(number)) % 26);
  // This cuts only when the prefix is longer than n. Records stay distinct only while n has room
  // for the whole number: 12 and 123 at n = 3 would both be "R12".
  s.resize(n);
  return s;
}

// Numbers run from first upward, so recs(1, 2, n) followed by recs(3, 3, n) equals recs(1, 5, n).
// The tests use this to compare several files or passes with one list.
std::vector<std::string> recs(int first, int count, size_t n) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(rec(first + i, n));
  return out;
}

// A copy of what one descriptor says. The bytes are copied too, because the next pass fills the
// same chunks again. The chunk is the index in the area's list, not the segment.
struct delivered {
  uint16_t chunk = 0;
  uint16_t offset = 0;
  std::string bytes;
  uint32_t rrn = 0;
  uint32_t rba = 0;
  uint8_t selected = 0;
};

// Drives btrieve_fill directly on an engine state with a small, known layout. SetUp installs the
// manager; a test adds its files, calls begin, then sets limit, owner or byte addresses, and only
// then fills. The settings must come after begin, since each begin builds a new rig and drops the
// earlier ones.
class BtrieveFill : public ::testing::Test {
 protected:
  // A BT run on the input list, with the area of 600 free paragraphs cut
  // into chunks of the given paragraphs and a descriptor table of the given
  // number of entries (0: as laid out).
  void begin(const std::string& input, std::vector<uint16_t> chunks = {4, 4, 4}, uint16_t descriptors = 0) {
    rig_.reset();  // a test's earlier run gives its area back first
    rig_ = std::make_unique<testing_support::engine_rig>(services_, input);
    // Points into the rig, so it is good only until the next begin.
    st_ = &rig_->st;
    ASSERT_TRUE(rig_->init_ok);
    rig_->settings().type(engine::kBT);
    ASSERT_TRUE(rig_->allocate());
    // Sizes are in paragraphs of 16 bytes: {4, 4, 4} is 12 paragraphs or 192 bytes. The cut must
    // fit into the first chunk as allocated, because the new chunks are all carved out of it.
    uint32_t total = 0;
    for (uint16_t p : chunks) total += p;
    ASSERT_LE(total, st_->area.chunks[0].paragraphs);
    ASSERT_LE(chunks.size(), 10u);
    // Read before the loop, which overwrites entry 0.
    uint16_t segment = st_->area.chunks[0].segment;
    for (size_t i = 0; i < chunks.size(); ++i) {
      st_->area.chunks.at(i) = {segment, chunks[i]};
      // A segment counts paragraphs too, so adding a chunk's size gives the start of the next: {4,
      // 2} starting at s gives s and s + 4, without a gap.
      segment = static_cast<uint16_t>(segment + chunks[i]);
    }
    st_->area.chunks.set_count(static_cast<uint16_t>(chunks.size()));
    if (descriptors != 0) {
      // An entry takes 16 bytes, so 3 entries make a capacity of 48. The table may only be made
      // smaller than laid out, as nothing is allocated for more.
      ASSERT_LE(descriptors * 16u, st_->area.descriptor_capacity);
      st_->area.descriptor_capacity = static_cast<uint16_t>(descriptors * 16);
    }
  }

  void limit(uint32_t n) { rig_->settings().limit(n); }

  void owner(const std::string& name) {
    // The closing zero is copied as well but not counted in the length: "SECRET" copies 7 bytes
    // and gives length 6.
    std::memcpy(st_->settings.owner_name, name.c_str(), name.size() + 1);
    st_->settings.owner_name_length = static_cast<uint8_t>(name.size());
  }

  // One call fills one pass. The place in the input stays in st_->input, so the next call goes on
  // from there; on false the reason is in st_->status.
  bool fill() {
    return engine::btrieve_fill(rig_->run(), st_->settings, st_->area, st_->input, st_->pass, st_->status);
  }

  // The records of the current pass, from its descriptors.
  std::vector<delivered> pass_records() const {
    std::vector<delivered> out;
    for (uint16_t i = 0; i < st_->pass.count(); ++i) {
      const uint8_t* d = engine::descriptor_at(st_->area, i);
      delivered r;
      // The descriptor holds a segment, and the tests want the chunk's index. Chunks of at least
      // one paragraph have distinct segments, so at most one matches.
      for (uint16_t c = 0; c < st_->area.chunks.size(); ++c)
        if (st_->area.chunks[c].segment == engine::d_segment(d)) r.chunk = c;
      r.offset = engine::d_offset(d);
      r.bytes.assign(reinterpret_cast<const char*>(engine::d_record(st_->area, d)), engine::d_length(d));
      r.rrn = engine::d_rrn(d);
      r.rba = engine::d_rba(d);
      r.selected = engine::d_selected(d);
      EXPECT_LE(r.offset + r.bytes.size(), st_->area.chunks[r.chunk].bytes()) << "record leaves its chunk";
      out.push_back(r);
    }
    return out;
  }

  // Fills pass after pass until the input is exhausted or a fill fails;
  // the records of each pass.
  std::vector<std::vector<delivered>> drain(bool& ok) {
    std::vector<std::vector<delivered>> passes;
    ok = true;
    // The guard ends the test after 100 passes if a fill reports success without getting ahead;
    // the check behind the loop then names that failure.
    for (int guard = 0; guard < 100 && !st_->input.exhausted; ++guard) {
      // A failing fill adds no entry, so the caller gets only the passes that were completed, even
      // if the failing one had already placed records.
      if (!fill()) {
        ok = false;
        return passes;
      }
      passes.push_back(pass_records());
    }
    EXPECT_TRUE(st_->input.exhausted) << "the fill never reached the end of its input";
    return passes;
  }

  // Joins the passes in order of delivery, for tests that care about the sequence of records and
  // not about where a pass ended.
  static std::vector<std::string> contents(const std::vector<std::vector<delivered>>& passes) {
    std::vector<std::string> out;
    for (const auto& p : passes)
      for (const delivered& r : p) out.push_back(r.bytes);
    return out;
  }

  // The log mixes all operations in call order; this keeps that order for one of them, so at(0) is
  // its first call.
  std::vector<bt::call_record> calls_of(uint16_t op) const {
    std::vector<bt::call_record> out;
    for (const bt::call_record& c : manager_.log())
      if (c.operation == op) out.push_back(c);
    return out;
  }

  const uint8_t* output_buffer() const { return st_->area.output_buffer(); }
  const uint8_t* chunk_at(uint16_t chunk, uint16_t offset) const {
    return st_->area.chunk_start(chunk) + offset;
  }

  // Members are destroyed in reverse order, so the rig gives its area back while the services it
  // was built on still exist.
  dos::faulty_services services_{600};
  TestRecordManager manager_;
  std::unique_ptr<testing_support::engine_rig> rig_;
  engine::engine_state* st_ = nullptr;

  void SetUp() override { manager_.install(services_); }
  // The message behind << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  void TearDown() override { EXPECT_TRUE(manager_.problems().empty()) << manager_.problems().front(); }
};

TEST_F(BtrieveFill, FixedRecordsLieOneBehindTheOtherAndTheFileIsClosedAtItsEnd) {
  manager_.add_fixed("A.BTR", 10, recs(1, 5, 10));
  ASSERT_NO_FATAL_FAILURE(begin("A.BTR"));
  ASSERT_TRUE(fill());
  EXPECT_EQ(st_->status.code, 0);
  // The chunks and the table have room to spare, so the same pass also meets the end of the file.
  EXPECT_EQ(st_->input.exhausted, 1);
  const auto got = pass_records();
  ASSERT_EQ(got.size(), 5u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].bytes, rec(static_cast<int>(i) + 1, 10));
    EXPECT_EQ(got[i].rrn, i + 1);
    // Five records of 10 bytes end at byte 50, so all lie in chunk 0 at offsets 0 to 40.
    EXPECT_EQ(got[i].offset, 10 * (i % 6)) << i;
    EXPECT_EQ(got[i].chunk, i / 6) << i;  // six 10-byte records fill a 64-byte chunk
    EXPECT_EQ(got[i].selected, 1);
  }
  EXPECT_EQ(st_->input.input_offset, 0u);  // BT keeps no byte addresses of its own
  EXPECT_EQ(manager_.files_open(), 0);

  // The parameter block of each operation.
  std::vector<uint16_t> ops;
  for (const bt::call_record& c : manager_.log()) ops.push_back(c.operation);
  // Six Step Next calls for five records: the last one is answered with the end of the file, and
  // Close follows it.
  const std::vector<uint16_t> expected_ops = {bt::kVersion,  bt::kOpen,     bt::kStat,     bt::kStepNext,
                                              bt::kStepNext, bt::kStepNext, bt::kStepNext, bt::kStepNext,
                                              bt::kStepNext, bt::kClose};
  EXPECT_EQ(ops, expected_ops);
  const bt::call_record version = calls_of(bt::kVersion).at(0);
  EXPECT_EQ(version.data_buffer, st_->input.manager.scratch);
  EXPECT_EQ(version.data_length, 64);
  EXPECT_EQ(st_->input.manager.version, 6);
  const bt::call_record stat = calls_of(bt::kStat).at(0);
  EXPECT_EQ(stat.data_buffer, output_buffer());
  EXPECT_EQ(stat.data_length, 1000);  // the 1,200-byte output buffer, at most 1,000
  EXPECT_EQ(stat.key_buffer, st_->input.manager.scratch);
  EXPECT_EQ(stat.key_length, 64);
  EXPECT_EQ(st_->input.manager.record_length, 10);
  EXPECT_EQ(st_->input.manager.file_flags, 0);
  // A fixed-length read is offered just the record length, although the first read has 64 bytes
  // free.
  for (const bt::call_record& c : calls_of(bt::kStepNext)) EXPECT_EQ(c.data_length, 10);
  ASSERT_EQ(manager_.opens().size(), 1u);
  EXPECT_EQ(manager_.opens()[0].file, "A.BTR");
  EXPECT_EQ(manager_.opens()[0].mode, -2);
}

TEST_F(BtrieveFill, VariableRecordThatMissesTheChunkEndIsFetchedAgainAtTheNextChunk) {
  manager_.add_variable("V.BTR", 4, {rec(1, 30), rec(2, 30), rec(3, 30), rec(4, 20), rec(5, 50)});
  ASSERT_NO_FATAL_FAILURE(begin("V.BTR"));  // three chunks of 64 bytes
  ASSERT_TRUE(fill());
  EXPECT_EQ(st_->input.exhausted, 1);
  const auto got = pass_records();
  ASSERT_EQ(got.size(), 5u);
  // Records 1 and 2 leave 4 bytes of chunk 0, so record 3 opens chunk 1. Record 4 ends at byte 50
  // there, and the 14 bytes left are too few for record 5, which opens chunk 2.
  const uint16_t chunk[] = {0, 0, 1, 1, 2};
  const uint16_t offset[] = {0, 30, 0, 30, 0};
  const size_t length[] = {30, 30, 30, 20, 50};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(got[i].chunk, chunk[i]) << i;
    EXPECT_EQ(got[i].offset, offset[i]) << i;
    EXPECT_EQ(got[i].bytes, rec(static_cast<int>(i) + 1, length[i])) << i;
    EXPECT_EQ(got[i].rrn, i + 1);
  }
  // A variable-length record is offered the whole rest of its chunk.
  const auto steps = calls_of(bt::kStepNext);
  ASSERT_GE(steps.size(), 3u);
  EXPECT_EQ(steps[0].data_length, 64);
  EXPECT_EQ(steps[1].data_length, 34);
  EXPECT_EQ(steps[2].data_length, 4);  // record 3 does not fit: status 22
  const auto directs = calls_of(bt::kGetDirect);
  // Records 3 and 5 are the two that missed. Each is fetched again at the start of an empty chunk,
  // so the offer is the full 64 bytes.
  ASSERT_EQ(directs.size(), 2u);
  for (const bt::call_record& c : directs) {
    EXPECT_EQ(c.data_length, 64);
    EXPECT_EQ(c.key_buffer, output_buffer());
    EXPECT_EQ(c.key_length, 255);
    EXPECT_EQ(c.key_number, 0);
  }
  EXPECT_EQ(directs[0].data_buffer, chunk_at(1, 0));
  EXPECT_EQ(calls_of(bt::kGetPosition).size(), 2u);  // one per record that did not fit
  // Back at zero once the record has been fetched again, so no record is left waiting for a later
  // pass.
  EXPECT_EQ(st_->input.manager.saved_position, 0u);
}

TEST_F(BtrieveFill, RecordThatFitsNoChunkLeftWaitsForTheNextPass) {
  // 64- and 32-byte chunks: record 2 fits neither the rest of the first
  // nor the second chunk, but the first chunk of the next pass.
  manager_.add_variable("V.BTR", 4, {rec(1, 40), rec(2, 40), rec(3, 10)});
  // 64 and 32 bytes. Record 1 leaves 24 in the first chunk, and record 2 needs 40, so the pass
  // ends with one record although the second chunk is empty.
  ASSERT_NO_FATAL_FAILURE(begin("V.BTR", {4, 2}));
  bool ok = false;
  const auto passes = drain(ok);
  ASSERT_TRUE(ok) << st_->status.code;
  ASSERT_EQ(passes.size(), 2u);
  ASSERT_EQ(passes[0].size(), 1u);
  ASSERT_EQ(passes[1].size(), 2u);
  EXPECT_EQ(passes[1][0].chunk, 0);
  EXPECT_EQ(passes[1][0].offset, 0);
  EXPECT_EQ(passes[1][1].offset, 40);
  EXPECT_EQ(contents(passes), (std::vector<std::string>{rec(1, 40), rec(2, 40), rec(3, 10)}));
  // Record 2 was asked for more than once but is counted once, so the numbers show no gap.
  EXPECT_EQ(passes[1][0].rrn, 2u);
  EXPECT_EQ(passes[1][1].rrn, 3u);
}

TEST_F(BtrieveFill, FullDescriptorTableEndsThePassAndTheNextGoesOnBehindIt) {
  manager_.add_fixed("A.BTR", 8, recs(1, 7, 8));
  // Three records of 8 bytes use 24 of 192 bytes, so it is the table of three entries that ends a
  // pass: 7 records give 3, 3 and 1.
  ASSERT_NO_FATAL_FAILURE(begin("A.BTR", {4, 4, 4}, 3));
  bool ok = false;
  const auto passes = drain(ok);
  ASSERT_TRUE(ok) << st_->status.code;
  ASSERT_EQ(passes.size(), 3u);
  EXPECT_EQ(passes[0].size(), 3u);
  EXPECT_EQ(passes[1].size(), 3u);
  EXPECT_EQ(passes[2].size(), 1u);
  EXPECT_EQ(contents(passes), recs(1, 7, 8));
  // Kept outside the loop, because record numbers run on over the passes and do not start again at
  // 1.
  uint32_t rrn = 0;
  for (const auto& p : passes) {
    EXPECT_EQ(p.at(0).offset, 0);  // every pass starts at the start of the first chunk
    for (const delivered& r : p) EXPECT_EQ(r.rrn, ++rrn);
  }
}

TEST_F(BtrieveFill, OnlyFileFlagsOfExactlyOneMeanVariableLengthRecords) {
  // Other attribute bits leave the buffer at the record length.
  manager_.add_fixed("A.BTR", 6, recs(1, 2, 6), 0x0009);
  ASSERT_NO_FATAL_FAILURE(begin("A.BTR"));
  ASSERT_TRUE(fill());
  // 0x0009 has the lowest bit set along with another one. A test of that bit alone would take the
  // file as variable-length and offer 64 bytes below instead of 6.
  EXPECT_EQ(st_->input.manager.file_flags, 0x0009);
  EXPECT_EQ(pass_records().size(), 2u);
  for (const bt::call_record& c : calls_of(bt::kStepNext)) EXPECT_EQ(c.data_length, 6);
}

// What a limit costs in calls: step_next_calls counts the records delivered, one more call for
// each file read to its end, and one for the record fetched behind the limit.
struct limit_case {
  const char* name;
  uint32_t limit;
  std::vector<int> file_sizes;  // files A, B, C ... joined by +
  size_t delivered;
  size_t files_opened;
  int step_next_calls;
};

class BtrieveLimit : public BtrieveFill, public ::testing::WithParamInterface<limit_case> {};

TEST_P(BtrieveLimit, RecordBehindTheLimitIsFetchedButNotDeliveredAndTheFileIsClosed) {
  const limit_case c = GetParam();
  std::string input;
  int first = 1;
  for (size_t f = 0; f < c.file_sizes.size(); ++f) {
    const std::string name = std::string(1, static_cast<char>('A' + f)) + ".BTR";
    manager_.add_fixed(name, 6, recs(first, c.file_sizes[f], 6));
    // Numbering runs on from file to file, so the delivered records can be checked as one
    // sequence.
    first += c.file_sizes[f];
    input += (f ? "+" : "") + name;
  }
  // One chunk of 128 bytes. The largest case delivers 7 records of 6 bytes, 42 in all, so a single
  // fill must do and only the limit or the end can stop it.
  ASSERT_NO_FATAL_FAILURE(begin(input, {8}));
  limit(c.limit);
  ASSERT_TRUE(fill());
  EXPECT_EQ(st_->input.exhausted, 1);
  const auto got = pass_records();
  ASSERT_EQ(got.size(), c.delivered);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].bytes, rec(static_cast<int>(i) + 1, 6));
    EXPECT_EQ(got[i].rrn, i + 1);
  }
  EXPECT_EQ(manager_.opens().size(), c.files_opened);
  EXPECT_EQ(manager_.calls(bt::kStepNext), c.step_next_calls);
  EXPECT_EQ(manager_.files_open(), 0);
}

// Limit 7 over three files of 5: A takes 5 calls and 1 for its end, B takes 2 and 1 for the record
// behind the limit, and C is not opened. A limit of 3 on 3 records meets the end of the file on
// call 4, before any record lies behind the limit.
INSTANTIATE_TEST_SUITE_P(Limits, BtrieveLimit,
                         ::testing::Values(limit_case{"FourOfSix", 4, {6}, 4, 1, 5},
                                           limit_case{"SevenOfThreeFiles", 7, {5, 5, 5}, 7, 2, 5 + 1 + 3},
                                           limit_case{"Zero", 0, {3}, 0, 1, 1},
                                           limit_case{"LimitAtTheEnd", 3, {3}, 3, 1, 4}),
                         [](const ::testing::TestParamInfo<limit_case>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(BtrieveFill, FilesOfTheListFollowEachOtherAndTheirRecordNumbersRunOn) {
  manager_.add_fixed("A.BTR", 6, recs(1, 2, 6));
  manager_.add_fixed("EMPTY.BTR", 6, {});
  manager_.add_fixed("C.BTR", 6, recs(3, 3, 6));
  // Names are parted by a plus sign in one place and by a comma and a blank in the other. The
  // empty file uses up no record number, so the first record of C is number 3.
  ASSERT_NO_FATAL_FAILURE(begin("A.BTR+EMPTY.BTR, C.BTR", {8}));
  ASSERT_TRUE(fill());
  EXPECT_EQ(st_->input.exhausted, 1);
  const auto got = pass_records();
  ASSERT_EQ(got.size(), 5u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].bytes, rec(static_cast<int>(i) + 1, 6));
    EXPECT_EQ(got[i].rrn, i + 1);
    EXPECT_EQ(got[i].offset, 6 * i);  // the next file goes on in the same chunk
  }
  ASSERT_EQ(manager_.opens().size(), 3u);
  EXPECT_EQ(manager_.opens()[0].file, "A.BTR");
  EXPECT_EQ(manager_.opens()[1].file, "EMPTY.BTR");
  EXPECT_EQ(manager_.opens()[2].file, "C.BTR");
  // The version is asked for again with each file, not once for the run.
  EXPECT_EQ(manager_.calls(bt::kVersion), 3);
  EXPECT_EQ(manager_.calls(bt::kClose), 3);
  EXPECT_EQ(manager_.files_open(), 0);
}

TEST_F(BtrieveFill, ListThatContinuesInALaterPassKeepsItsPlace) {
  // The table holds two records: the passes end inside A and inside B;
  // each next pass goes on with the same file and then the next name.
  manager_.add_fixed("A.BTR", 6, recs(1, 3, 6));
  manager_.add_fixed("B.BTR", 6, recs(4, 3, 6));
  ASSERT_NO_FATAL_FAILURE(begin("A.BTR B.BTR", {8}, 2));
  bool ok = false;
  const auto passes = drain(ok);
  ASSERT_TRUE(ok) << st_->status.code;
  // The joined passes must give 1 to 6 without a record lost or doubled where a pass broke off.
  EXPECT_EQ(contents(passes), recs(1, 6, 6));
  // Two opens for two files: a file that a pass left in the middle is continued, not opened again.
  EXPECT_EQ(manager_.opens().size(), 2u);
}

TEST_F(BtrieveFill, OwnerNameGoesWithEveryOpen) {
  for (const std::string name : {"SECRET", ""}) {
    TestRecordManager fresh;
    // A new manager for each name keeps the list of opens to the two of the current run. It has to
    // be installed again after the assignment.
    manager_ = fresh;
    manager_.install(services_);
    manager_.add_fixed("A.BTR", 4, recs(1, 1, 4));
    manager_.add_fixed("B.BTR", 4, recs(2, 1, 4));
    ASSERT_NO_FATAL_FAILURE(begin("A.BTR+B.BTR"));
    // Has to follow begin, which has just replaced the settings.
    owner(name);
    ASSERT_TRUE(fill());
    ASSERT_EQ(manager_.opens().size(), 2u);
    for (const bt::open_call& o : manager_.opens()) {
      EXPECT_EQ(o.owner, name);
      EXPECT_EQ(o.owner_length, name.size());
      EXPECT_EQ(o.mode, -2);
    }
  }
}

TEST_F(BtrieveFill, RecordLengthComesFromStatBelowVersionFourAndFromTheReadFromFourOn) {
  // 8-byte records in a variable-length file whose Stat length is 4. An
  // older record manager leaves the data-buffer length as it was given.
  for (const uint16_t version : {uint16_t{3}, uint16_t{4}}) {
    manager_ = TestRecordManager(version);
    manager_.install(services_);
    manager_.add_variable("V.BTR", 4, recs(1, 3, 8));
    ASSERT_NO_FATAL_FAILURE(begin("V.BTR"));
    ASSERT_TRUE(fill());
    EXPECT_EQ(st_->input.manager.version, version);
    // Below version 4 the fill moves on by Stat's 4 bytes although 8 were delivered. Each record
    // then overwrites the second half of the one before, and the descriptors show the first 4
    // bytes of each, at offsets 0, 4 and 8.
    const size_t length = version < 4 ? 4 : 8;
    const auto got = pass_records();
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(got[i].offset, length * i) << version;
      EXPECT_EQ(got[i].bytes, rec(static_cast<int>(i) + 1, 8).substr(0, length)) << version;
    }
  }
}

// One file whose records cannot all be placed. The sizes are those of the records, in bytes; the
// chunks are in paragraphs, so {4, 4} means 64 bytes each.
struct too_long_case {
  const char* name;
  uint16_t version;
  bool variable;
  uint16_t record_length;  // Stat's record length
  std::vector<size_t> sizes;
  std::vector<uint16_t> chunks;
  size_t delivered_before;  // records of the passes before the failure
};

class BtrieveTooLong : public BtrieveFill, public ::testing::WithParamInterface<too_long_case> {};

TEST_P(BtrieveTooLong, RecordThatCannotFitFailsWith622InsteadOfLooping) {
  const too_long_case c = GetParam();
  manager_ = TestRecordManager(c.version);
  manager_.install(services_);
  std::vector<std::string> records;
  for (size_t i = 0; i < c.sizes.size(); ++i) records.push_back(rec(static_cast<int>(i) + 1, c.sizes[i]));
  if (c.variable) manager_.add_variable("A.BTR", c.record_length, records);
  else manager_.add_fixed("A.BTR", c.record_length, records);
  ASSERT_NO_FATAL_FAILURE(begin("A.BTR", c.chunks));
  bool ok = true;
  // If the fill kept trying the same record, drain would give up after 100 passes with ok still
  // true, and the next check would fail.
  const auto passes = drain(ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(st_->status.code, engine::status::kRecordManagerBase + bt::kBufferTooShort);
  // Only completed passes count. OldManager places its 8-byte record first, but the 40-byte one
  // fails the same pass in a chunk of 32 bytes, so the number is 0.
  EXPECT_EQ(contents(passes).size(), c.delivered_before);
}

INSTANTIATE_TEST_SUITE_P(Records, BtrieveTooLong,
                         ::testing::Values(
                             // Longer than the first (largest) chunk, met at its start.
                             too_long_case{"VariableAtTheStart", 6, true, 4, {100}, {4, 4}, 0},
                             // Met behind a record: that pass ends, the next one fails.
                             too_long_case{"VariableBehindARecord", 6, true, 4, {10, 100}, {4, 4}, 1},
                             // A fixed length beyond the largest chunk: no chunk can take one.
                             too_long_case{"FixedLongerThanAChunk", 6, false, 80, {80}, {4, 4}, 0},
                             // Below version 4 a status 22 is no case the fill handles.
                             too_long_case{"OldManager", 3, true, 8, {8, 40}, {2}, 0}),
                         [](const ::testing::TestParamInfo<too_long_case>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(BtrieveFill, LengthBeyondTheBufferIsRefused) {
  manager_.add_fixed("A.BTR", 8, recs(1, 2, 8));
  manager_.overstate_lengths(1);
  ASSERT_NO_FATAL_FAILURE(begin("A.BTR"));
  EXPECT_FALSE(fill());
  EXPECT_EQ(st_->status.code, engine::status::kRecordManagerBase + bt::kBufferTooShort);
  // The length is checked before the record gets its descriptor, so none may point past the bytes
  // that were offered.
  EXPECT_EQ(st_->pass.descriptors_used, 0);
}

TEST_F(BtrieveFill, ByteAddressesAreTheRecordManagersPositionsWhenTheRunNeedsThem) {
  manager_.add_variable("V.BTR", 4, {rec(1, 30), rec(2, 30), rec(3, 30), rec(4, 20)});
  ASSERT_NO_FATAL_FAILURE(begin("V.BTR"));
  // Set after begin and before the fill, which decides by it whether to ask for the position of
  // each record.
  rig_->settings().uses_rba();
  ASSERT_TRUE(fill());
  const auto got = pass_records();
  ASSERT_EQ(got.size(), 4u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].rba, TestRecordManager::position_of(i)) << i;
    // Get Position comes between the read and the descriptor, so the record's length must be kept
    // over that call.
    EXPECT_EQ(got[i].bytes.size(), i == 3 ? 20u : 30u) << "the length survives Get Position";
  }
  // One position per record, and one more for record 3 that missed the chunk end.
  EXPECT_EQ(manager_.calls(bt::kGetPosition), 4 + 1);
}

TEST_F(BtrieveFill, WithoutByteAddressesOnlyRecordsThatDidNotFitAskForTheirPosition) {
  manager_.add_variable("V.BTR", 4, {rec(1, 30), rec(2, 30), rec(3, 30), rec(4, 20)});
  ASSERT_NO_FATAL_FAILURE(begin("V.BTR"));
  ASSERT_TRUE(fill());
  EXPECT_EQ(pass_records().size(), 4u);
  // Only record 3 misses: two records of 30 bytes leave 4 in the first chunk, while records 3 and
  // 4 share the second.
  EXPECT_EQ(manager_.calls(bt::kGetPosition), 1);
}

// Names one call to fail: the operation, and which of its calls in the run, counted from 1.
struct status_case {
  const char* name;
  uint16_t operation;
  int nth;
};

class BtrieveStatus : public BtrieveFill, public ::testing::WithParamInterface<status_case> {};

TEST_P(BtrieveStatus, FailingAnswerEndsTheRunWith600PlusItsStatus) {
  // A run that calls every operation: two files, a record that misses the
  // chunk end (Get Position, Get Direct) and byte addresses (Get Position).
  const status_case c = GetParam();
  manager_.add_variable("A.BTR", 4, {rec(1, 30), rec(2, 30), rec(3, 30)});
  manager_.add_fixed("B.BTR", 5, recs(4, 2, 5));
  const uint16_t s = 35;
  manager_.fail_nth(c.operation, c.nth, s);
  ASSERT_NO_FATAL_FAILURE(begin("A.BTR+B.BTR"));
  rig_->settings().uses_rba();
  EXPECT_FALSE(fill());
  // The run's code is the manager's status on top of 600, here 635, while the plain 35 stays in
  // the manager's own field.
  EXPECT_EQ(st_->status.code, engine::status::kRecordManagerBase + s);
  EXPECT_EQ(st_->input.manager.status, s);
  // A failure must not look like the end of the input, or a caller that loops until the input is
  // exhausted would take it for success.
  EXPECT_EQ(st_->input.exhausted, 0);
}

// The count for Get Position follows from the data: records 1 and 2 ask once each for their byte
// address, so the third call is the one for record 3, which missed the chunk end. The first Close
// belongs to A and the second to B.
INSTANTIATE_TEST_SUITE_P(
    Operations, BtrieveStatus,
    ::testing::Values(status_case{"Version", bt::kVersion, 1},
                      status_case{"VersionOfTheSecondFile", bt::kVersion, 2},
                      status_case{"Open", bt::kOpen, 1}, status_case{"OpenOfTheSecondFile", bt::kOpen, 2},
                      status_case{"Stat", bt::kStat, 1}, status_case{"StatOfTheSecondFile", bt::kStat, 2},
                      status_case{"StepNext", bt::kStepNext, 2}, status_case{"GetDirect", bt::kGetDirect, 1},
                      status_case{"GetPositionForTheByteAddress", bt::kGetPosition, 1},
                      status_case{"GetPositionOfARecordThatDidNotFit", bt::kGetPosition, 3},
                      status_case{"CloseAtTheEnd", bt::kClose, 1},
                      status_case{"CloseAtTheEndOfTheLastFile", bt::kClose, 2}),
    [](const ::testing::TestParamInfo<status_case>& param) { return std::string(param.param.name); });

TEST_F(BtrieveFill, CloseAtTheLimitThatFailsEndsTheRun) {
  manager_.add_fixed("A.BTR", 4, recs(1, 3, 4));
  manager_.fail_nth(bt::kClose, 1, 7);
  ASSERT_NO_FATAL_FAILURE(begin("A.BTR"));
  // One record is delivered and the second is fetched and dropped. The Close that follows fails,
  // and that alone must turn the finished fill into a failure with 607.
  limit(1);
  EXPECT_FALSE(fill());
  EXPECT_EQ(st_->status.code, engine::status::kRecordManagerBase + 7);
}

TEST_F(BtrieveFill, MissingFileGivesTheRecordManagersStatus) {
  ASSERT_NO_FATAL_FAILURE(begin("NONE.BTR"));
  EXPECT_FALSE(fill());
  EXPECT_EQ(st_->status.code, engine::status::kRecordManagerBase + bt::kNoSuchFile);
  // The open flag stays down after a failed Open, so the state does not claim a file that the
  // manager does not hold.
  EXPECT_EQ(st_->input.open, 0);
}

TEST_F(BtrieveFill, NotResidentFailsWith620BeforeAnyCall) {
  for (const uint16_t offset : {uint16_t{0}, uint16_t{0x34}}) {
    // Overrides the vector that installing the manager had set up. Both 0 and 0x34 must count as
    // not resident, so a test for zero alone would not do.
    services_.set_vector_offset(offset);
    manager_.add_fixed("A.BTR", 4, recs(1, 3, 4));
    ASSERT_NO_FATAL_FAILURE(begin("A.BTR"));
    EXPECT_FALSE(fill());
    EXPECT_EQ(st_->status.code, engine::status::kRecordManagerNotResident) << offset;
    EXPECT_EQ(st_->input.records_read, 0u);
    EXPECT_TRUE(manager_.log().empty());
  }
}

TEST_F(BtrieveFill, InputListWithoutANameGives213) {
  // Nothing at all, separators alone and a comment alone: none of them yields a name. The empty
  // log shows that the list is read before even the version is asked for.
  for (const char* input : {"", " + ", "[only a comment]"}) {
    ASSERT_NO_FATAL_FAILURE(begin(input));
    EXPECT_FALSE(fill());
    EXPECT_EQ(st_->status.code, engine::status::kNoInputName) << input;
    EXPECT_TRUE(manager_.log().empty());
  }
}

TEST_F(BtrieveFill, NameOf63CharactersIsOpenedAndOneOf64Refused) {
  // With its closing zero the name takes 64 bytes, the key length that the Stat call shows for the
  // scratch buffer.
  const std::string longest(63, 'N');
  manager_.add_fixed(longest, 4, recs(1, 1, 4));
  ASSERT_NO_FATAL_FAILURE(begin(longest));
  ASSERT_TRUE(fill());
  ASSERT_EQ(manager_.opens().size(), 1u);
  EXPECT_EQ(manager_.opens()[0].file, longest);

  ASSERT_NO_FATAL_FAILURE(begin(longest + "N"));
  EXPECT_FALSE(fill());
  EXPECT_EQ(st_->status.code, engine::status::kOpenInput);
  // The manager outlives the second begin, so the one open is that of the first run: the longer
  // name was refused before Open.
  EXPECT_EQ(manager_.opens().size(), 1u);
}

// A run that takes the system's names hands a longer name to the record
// manager with its zero, as far as the key length's byte reaches.
TEST_F(BtrieveFill, LongerNamesWhenTheRunTakesThem) {
  // 254 characters and the zero make 255, the largest value that one byte can hold.
  const std::string longest(254, 'N');
  manager_.add_fixed(longest, 4, recs(1, 1, 4));
  ASSERT_NO_FATAL_FAILURE(begin(longest));
  // An option belongs to the rig, so it has to be set again after each begin.
  rig_->options.max_name_length = static_cast<uint16_t>(engine::kLongestSystemName);
  ASSERT_TRUE(fill());
  ASSERT_EQ(manager_.opens().size(), 1u);
  EXPECT_EQ(manager_.opens()[0].file, longest);

  ASSERT_NO_FATAL_FAILURE(begin(longest + "N"));
  rig_->options.max_name_length = static_cast<uint16_t>(engine::kLongestSystemName);
  EXPECT_FALSE(fill());
  EXPECT_EQ(st_->status.code, engine::status::kOpenInput);
  EXPECT_EQ(manager_.opens().size(), 1u);
}

}  // namespace
