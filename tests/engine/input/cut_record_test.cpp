// Records cut at the end of a chunk, for the framing of every file type
// read by the fill: over small chunks and small descriptor tables, every
// pass must hold the records it held when a cut record was read again
// from the file, at the same chunk and offset. The layout those re-reads
// gave is simple to state: a record (with the bytes consumed in front of
// it) goes into the current chunk when it fits there, else at the start
// of the next one; a pass ends when its chunks or its descriptor table are
// full, and the next pass starts at the first chunk with the next record.
// Also: the same file read through a pipe, and reads that fail or come
// back short at any point, a record being carried or not.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/descriptor.h"
#include "engine/core/status_codes.h"
#include "platform/faulty_dos.h"
#include "platform/posix_dos.h"
#include "tests/engine/input/input_rig.h"
#include "tests/support/test_support.h"

namespace {

using input_testing::bytes;
using input_testing::InputRig;
using testing_support::write_file;

// A stretch of the file as the fill must take it: a record whose first
// `lead` bytes belong to no record (PCB's NULs), or bytes consumed whole
// without a record (a flagged MI slot).
struct piece {
  std::string data;
  bool record = true;
  uint16_t lead = 0;
};

// A record as a pass holds it.
struct placed {
  uint32_t rrn = 0;
  uint32_t rba = 0;
  std::string data;
  uint16_t chunk = 0;
  uint16_t offset = 0;
  bool operator==(const placed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const placed& p) {
  return os << "{rrn " << p.rrn << ", rba " << p.rba << ", chunk " << p.chunk << " at " << p.offset << ", "
            << p.data.size() << " bytes}";
}

using passes = std::vector<std::vector<placed>>;

// The passes that the layout rules give for the pieces.
passes expected_passes(const std::vector<piece>& pieces, const std::vector<uint16_t>& chunk_bytes,
                       size_t table) {
  passes out;
  size_t next = 0;
  uint32_t rrn = 0;
  uint32_t rba = 0;
  while (next < pieces.size()) {
    std::vector<placed> pass;
    uint16_t chunk = 0;
    uint32_t offset = 0;
    while (next < pieces.size() && pass.size() < table) {
      const piece& p = pieces[next];
      if (offset + p.data.size() > chunk_bytes[chunk]) {
        if (++chunk == chunk_bytes.size()) break;
        offset = 0;
      }
      if (p.record) {
        const std::string record = p.data.substr(p.lead);
        pass.push_back({++rrn, rba, record, chunk, static_cast<uint16_t>(offset + p.lead)});
        rba += static_cast<uint32_t>(record.size());
      }
      offset += static_cast<uint32_t>(p.data.size());
      ++next;
    }
    out.push_back(pass);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();  // flagged slots behind the last record
  return out;
}

// The records of the rig's current pass with their chunk and offset.
std::vector<placed> pass_placed(const InputRig& rig) {
  std::vector<placed> out;
  for (uint16_t i = 0; i < rig.st.pass.count(); ++i) {
    const uint8_t* d = engine::descriptor_at(rig.st.area, i);
    uint16_t chunk = 0;
    while (chunk < rig.st.area.chunks.size() && rig.st.area.chunks[chunk].segment != engine::d_segment(d))
      ++chunk;
    out.push_back({engine::d_rrn(d), engine::d_rba(d), rig.pass_bytes(i), chunk, engine::d_offset(d)});
  }
  return out;
}

// Fills until the input is exhausted; a last pass without records (the
// table filled with the last record) is left out. False when a fill fails.
bool drain_passes(InputRig& rig, passes& out) {
  for (int pass = 0; pass < 10000; ++pass) {
    if (!rig.fill()) return false;
    auto records = pass_placed(rig);
    if (!(rig.st.input.exhausted && records.empty())) out.push_back(std::move(records));
    if (rig.st.input.exhausted) return true;
  }
  ADD_FAILURE() << "the fill never exhausted its input";
  return false;
}

// Record sizes that wander, so that the cuts fall on every kind of byte.
class lengths {
 public:
  explicit lengths(uint32_t seed) : state_(seed) {}
  uint32_t next(uint32_t low, uint32_t high) {
    state_ = state_ * 1103515245u + 12345u;
    return low + (state_ >> 16) % (high - low + 1);
  }

 private:
  uint32_t state_;
};

std::string filler(uint32_t n, uint32_t i, const std::string& alphabet = "abcdefghijklmnopqrstuvwxyz") {
  std::string s;
  for (uint32_t k = 0; k < n; ++k) s.push_back(alphabet[(i * 7 + k) % alphabet.size()]);
  return s;
}

std::string le16(uint32_t v) { return bytes({static_cast<int>(v & 0xFF), static_cast<int>(v >> 8)}); }
std::string be16(uint32_t v) { return bytes({static_cast<int>(v >> 8), static_cast<int>(v & 0xFF)}); }

constexpr int kRecords = 90;
constexpr int kSlots = 200;  // short fixed records: enough of them for several passes

struct cut_case {
  const char* name;
  engine::file_type_index type;
  uint16_t record_length;  // as a FILE statement gives it; 0 for none (or from the header)
  bool lf_line_ends;
  std::function<std::vector<piece>()> pieces;
  std::string header;  // bytes before the first piece
  std::string tail;    // bytes behind the last piece that frame no record
  std::function<void(InputRig&)> arrange = nullptr;
};

void PrintTo(const cut_case& c, std::ostream* os) { *os << c.name; }

std::vector<piece> crlf_lines() {
  lengths len(1);
  std::vector<piece> out;
  for (int i = 0; i < kRecords; ++i) {
    std::string line = filler(len.next(0, 30), i);
    if (i % 5 == 2 && line.size() > 3) line[line.size() / 2] = '\r';  // a lone CR is data
    out.push_back({line + "\r\n"});
  }
  return out;
}

std::vector<piece> lf_lines() {
  lengths len(2);
  std::vector<piece> out;
  for (int i = 0; i < kRecords; ++i) out.push_back({filler(len.next(0, 30), i) + (i % 3 ? "\n" : "\r\n")});
  return out;
}

std::vector<piece> pcb_lines() {
  lengths len(3);
  std::vector<piece> out;
  for (int i = 0; i < kRecords; ++i) {
    const auto nuls = static_cast<uint16_t>(len.next(0, 3));
    out.push_back({std::string(nuls, '\0') + filler(len.next(1, 28), i) + "\r\n", true, nuls});
  }
  return out;
}

std::vector<piece> fixed(uint32_t length) {
  std::vector<piece> out;
  for (int i = 0; i < kSlots; ++i) out.push_back({filler(length, i)});
  return out;
}

// Length words: CI counts itself, CS (high byte first) and MS do not.
// A CI word of 2 (no body) would end the data.
std::vector<piece> worded(const std::function<std::string(uint32_t)>& word, uint32_t word_counts) {
  lengths len(4);
  std::vector<piece> out;
  for (int i = 0; i < kRecords; ++i) {
    const uint32_t body = len.next(word_counts == 2 ? 1 : 0, 30);
    out.push_back({word(body + word_counts) + filler(body, i)});
  }
  return out;
}

std::vector<piece> fu_records() {
  lengths len(5);
  std::vector<piece> out;
  for (int i = 0; i < kRecords; ++i) {
    std::string record;
    const bool chained = i % 9 == 4;
    if (chained) record = bytes({129}) + filler(129, i);  // a block that another one follows
    const uint32_t last = len.next(0, chained ? 10 : 20);
    record += bytes({static_cast<int>(last)}) + filler(last + 1, i);
    out.push_back({record});
  }
  return out;
}

// Slots of 8 bytes; a second byte of 128 or more flags a slot left out.
std::vector<piece> mi_slots() {
  lengths len(6);
  std::vector<piece> out;
  for (int i = 0; i < kSlots; ++i) {
    const bool flagged = len.next(0, 2) == 0;
    out.push_back({std::string(".") + (flagged ? '\x80' : '\x01') + filler(6, i), !flagged});
  }
  return out;
}

std::vector<piece> gp_records() {
  lengths len(7);
  std::vector<piece> out;
  for (int i = 0; i < kRecords; ++i) out.push_back({filler(len.next(0, 28), i, "ab%cd$e") + "%$"});
  return out;
}

std::vector<piece> rv_records() {
  lengths len(8);
  std::vector<piece> out;
  for (int i = 0; i < kRecords; ++i) {
    const uint32_t l = len.next(0, 28);
    std::string record = bytes({static_cast<int>(l)});
    record += filler(l + 1, i);
    out.push_back({record});
  }
  return out;
}

std::string db3_header(uint32_t records, uint16_t length) {
  std::string h = bytes({3, 99, 1, 1});
  h += bytes({static_cast<int>(records & 0xFF), static_cast<int>(records >> 8), 0, 0});
  h += le16(65) + le16(length) + std::string(20, '\0');  // 32 bytes
  h += std::string(32, 'f') + "\r";                      // one field descriptor and the end of the list
  return h;
}

std::string dbi_header(uint32_t records, uint16_t length) {
  std::string h = bytes({2}) + le16(records) + bytes({1, 1, 99}) + le16(length);
  h.resize(521, '\0');
  return h;
}

const std::vector<cut_case>& cut_cases() {
  static const std::vector<cut_case> cases = {
      {"TxtCrLf", engine::kTXT, 0, false, crlf_lines, "",
       "\x1A"
       "behind the end byte"},
      {"TxtLf", engine::kTXT, 0, true, lf_lines, "", "no line end"},
      {"MpCrLf", engine::kMP, 0, false, crlf_lines, "", "cut"},
      {"TabLf", engine::kTAB, 0, true, lf_lines, "", ""},
      {"PcbNulsInFront", engine::kPCB, 0, false, pcb_lines, "", ""},
      {"Fix", engine::kFIX, 13, false, [] { return fixed(13); }, "", "part"},
      {"Fe", engine::kFE, 11, false, [] { return fixed(11); }, "",
       "\x1A"
       "rest"},
      {"Cr", engine::kCR, 0, false, [] { return fixed(9); }, be16(9) + bytes({0, 0}) + le16(kSlots), ""},
      {"Dbi", engine::kDBI, 0, false, [] { return fixed(17); }, dbi_header(kSlots, 17), "\x1A"},
      {"Db3", engine::kDB3, 0, false, [] { return fixed(15); }, db3_header(kSlots, 15), "\x1A"},
      {"Mr", engine::kMR, 0, false, [] { return fixed(10); }, le16(8) + std::string(8, 'h'), ""},
      {"MiFlaggedSlots", engine::kMI, 0, false, mi_slots, le16(6) + std::string(6, 'h'), ""},
      {"CiCountsItself", engine::kCI, 0, false, [] { return worded(le16, 2); }, "", le16(2) + "behind"},
      {"CsHighByteFirst", engine::kCS, 0, false, [] { return worded(be16, 0); }, "", ""},
      {"MsLowByteFirst", engine::kMS, 0, false, [] { return worded(le16, 0); }, "", ""},
      {"FuBlockChains", engine::kFU, 0, false, fu_records, "h", ""},
      {"GpDelimited", engine::kGP, 0, false, gp_records, "", "#end",
       [](InputRig& r) { r.settings().gp_lists("%$", "#"); }},
      {"RvOneBytePrefix", engine::kRV, 0, false, rv_records, bytes({0, 0}) + le16(200), ""},
  };
  return cases;
}

std::string file_of(const cut_case& c) {
  std::string data = c.header;
  for (const piece& p : c.pieces()) data += p.data;
  return data + c.tail;
}

// Chunks in paragraphs, and the descriptors of the table (0: as allocated).
struct layout {
  std::vector<uint16_t> chunks;
  uint16_t table;
};
// The last one has a first chunk smaller than the rest of a read behind a
// full table: the next pass's first chunk is filled from carried bytes
// alone, and its own cut goes back in front of those left.
const layout kLayouts[] = {{{9, 12, 10}, 0},     {{16}, 0}, {{9, 9}, 7},
                           {{12, 9, 9, 11}, 13}, {{40}, 5}, {{9, 16, 10}, 11}};

// Sets the rig up for the case and the layout: type, options, header
// words, chunks and table.
bool arrange(InputRig& rig, const cut_case& c, const layout& l) {
  rig.set_type(c.type, c.record_length);
  rig.options.lf_line_ends = c.lf_line_ends;
  if (c.arrange) c.arrange(rig);
  if (!rig.allocate() || !rig.open_inputs()) return false;
  std::vector<uint16_t> chunks = l.chunks;
  switch (chunks.size()) {
    case 1: rig.use_chunks({chunks[0]}); break;
    case 2: rig.use_chunks({chunks[0], chunks[1]}); break;
    case 3: rig.use_chunks({chunks[0], chunks[1], chunks[2]}); break;
    default: rig.use_chunks({chunks[0], chunks[1], chunks[2], chunks[3]}); break;
  }
  if (l.table != 0) rig.limit_descriptors(l.table);
  return true;
}

passes expected_for(const InputRig& rig, const cut_case& c, const layout& l) {
  std::vector<uint16_t> chunk_bytes;
  for (uint16_t p : l.chunks) chunk_bytes.push_back(static_cast<uint16_t>(p * 16));
  return expected_passes(c.pieces(), chunk_bytes, rig.st.area.descriptor_capacity / 16);
}

class CutRecords : public testing_support::ScratchDir, public ::testing::WithParamInterface<cut_case> {};
class ScratchFaults : public testing_support::ScratchDir {};

TEST_P(CutRecords, LandWhereAReadOfTheFileWouldHavePutThem) {
  const cut_case& c = GetParam();
  write_file("IN", file_of(c));
  for (const layout& l : kLayouts) {
    SCOPED_TRACE(testing::Message() << "chunks of " << l.chunks[0] << " paragraphs and more, table "
                                    << l.table);
    InputRig rig("IN");
    ASSERT_TRUE(arrange(rig, c, l)) << rig.st.status.code;
    const passes expected = expected_for(rig, c, l);
    ASSERT_GT(expected.size(), 2u) << "the fixture must be cut over several passes";
    const int seeks = rig.services.calls(dos::service_call::seek);
    passes got;
    ASSERT_TRUE(drain_passes(rig, got)) << rig.st.status.code;
    EXPECT_EQ(got, expected);
    // The bypass seek at the open at most: no cut moves the file back.
    EXPECT_LE(rig.services.calls(dos::service_call::seek) - seeks, 1);
  }
}

// A file read through a pipe that brings a few bytes at a time gives the
// same passes: nothing is moved back in it.
TEST_P(CutRecords, ThroughAPipeAsFromTheFile) {
  const cut_case& c = GetParam();
  if (!c.header.empty()) return;  // header words are read by position: a file is needed
  const std::string data = file_of(c);
  const layout l = kLayouts[2];
  ASSERT_EQ(::mkfifo("PIPE", 0600), 0);
  std::thread writer([&data] {
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 2000; ++tries) {
      fd = ::open("PIPE", O_WRONLY | O_NONBLOCK);  // ENXIO until the fill opens it
      if (fd < 0) ::usleep(5000);
    }
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, 0);
    for (size_t at = 0; at < data.size(); at += 7)
      if (::write(fd, data.data() + at, std::min<size_t>(7, data.size() - at)) < 0) break;
    ::close(fd);
  });
  dos::posix_services pipes;
  pipes.take_special_files();
  dos::faulty_services services(pipes);
  passes got;
  passes expected;
  {
    InputRig rig(services, "PIPE");
    const bool ready = arrange(rig, c, l);
    expected = expected_for(rig, c, l);
    EXPECT_TRUE(ready) << rig.st.status.code;
    if (ready) {
      EXPECT_TRUE(drain_passes(rig, got)) << rig.st.status.code;
    }
  }
  writer.join();
  EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Framings, CutRecords, ::testing::ValuesIn(cut_cases()),
                         [](const ::testing::TestParamInfo<cut_case>& param) {
                           return std::string(param.param.name);
                         });

// Every read of the run fails in turn, or comes back with nothing, while
// records are carried from chunk to chunk and from pass to pass: a failed
// read ends the run with 216 behind passes that are those of a clean run,
// and a read that brings nothing before the end of the file is never
// taken for its end (no record is lost without a status).
TEST_F(ScratchFaults, ReadsThatFailOrComeBackShortWhileARecordIsCarried) {
  for (const char* name : {"TxtCrLf", "CiCountsItself", "MiFlaggedSlots"}) {
    SCOPED_TRACE(name);
    const cut_case* c = nullptr;
    for (const cut_case& k : cut_cases())
      if (std::string(k.name) == name) c = &k;
    ASSERT_NE(c, nullptr);
    write_file("IN", file_of(*c));
    const layout& l = kLayouts[2];
    int reads = 0;
    passes expected;
    {
      InputRig rig("IN");
      ASSERT_TRUE(arrange(rig, *c, l));
      expected = expected_for(rig, *c, l);
      const int before = rig.services.calls(dos::service_call::read);
      passes got;
      ASSERT_TRUE(drain_passes(rig, got));
      ASSERT_EQ(got, expected);
      reads = rig.services.calls(dos::service_call::read) - before;
    }
    ASSERT_GT(reads, 8);
    for (const bool empty : {false, true}) {
      for (int k = 1; k <= reads; ++k) {
        SCOPED_TRACE(testing::Message() << (empty ? "nothing from read " : "failing read ") << k);
        InputRig rig("IN");
        ASSERT_TRUE(arrange(rig, *c, l));
        // A failure counts the reads from now on, a short read all reads.
        if (empty)
          rig.services.short_nth(dos::service_call::read, rig.services.calls(dos::service_call::read) + k, 0);
        else rig.services.fail_nth(dos::service_call::read, k);
        passes got;
        if (drain_passes(rig, got)) {
          // Only a read at the end of the file, which brings nothing anyway.
          EXPECT_TRUE(empty);
          EXPECT_EQ(got, expected);
          continue;
        }
        EXPECT_EQ(rig.st.status.code, engine::status::kReadInput);
        ASSERT_LE(got.size(), expected.size());
        EXPECT_EQ(got, passes(expected.begin(), expected.begin() + static_cast<long>(got.size())));
      }
    }
  }
}

}  // namespace
