// Whole runs without a SORT statement: the input records are copied to the
// output file in the run's file type, with kept header, trailer and record
// count.
#include <ostream>
#include <string>
#include <vector>

#include "platform/faulty_dos.h"
#include "tests/engine/output/dbase_files.h"
#include "tests/engine/output/output_rig.h"

namespace {

using output_testing::bytes;
using output_testing::dbase3_file;
using testing_support::file_exists;
using testing_support::read_file;
using testing_support::sort_run;
using testing_support::write_file;

// One whole run: the control text, the bytes of IN, the bytes OUT must then hold and the number of
// records reported. The name also becomes the suffix of the GoogleTest name, so it has to be
// unique and consist of letters, digits and underscores.
struct copy_case {
  const char* name;
  std::string control;
  std::string input;
  std::string expected;
  int16_t count;
};

// Names the case in failure messages.
void PrintTo(const copy_case& c, std::ostream* os) { *os << c.name; }

class CopyRun : public testing_support::ScratchDir, public ::testing::WithParamInterface<copy_case> {};

// OUT is compared as a whole, so framing, records, count field and padding are checked at once.
// Both work file checks rely on the run having succeeded; a failed run leaves SORTWORK.00Z behind,
// as FailedRunKeepsTheHeaderWorkFile shows.
TEST_P(CopyRun, WritesTheRecordsFramedAsTheFileTypeSays) {
  const copy_case& c = GetParam();
  write_file("IN", c.input);
  const testing_support::run_result r = sort_run("IN", "OUT", c.control);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.count, c.count);
  EXPECT_EQ(read_file("OUT"), c.expected);
  EXPECT_EQ(read_file("IN"), c.input);        // input files are never modified
  EXPECT_FALSE(file_exists("SORTWORK.00Z"));  // the header work file is gone
  EXPECT_FALSE(file_exists("SORTWORK.001"));  // no sort, no work file
}

// Built by length because a "\0" literal converted to std::string would end at its first NUL.
std::string zeros(size_t n) { return std::string(n, '\0'); }

// Both numbers are stored low byte first: the count at offsets 1 and 2, the record length at 6 and
// 7. With a count of 2 and a length of 5, the bytes are 02 00 and 05 00. The header is 521 bytes
// long, so two 5-byte records end at 531, and the Dbi case fills up from there to 1024.
std::string dbi_header(uint16_t stated_count, uint16_t record_length) {
  std::string h(521, ' ');
  h[0] = 2;
  h[1] = static_cast<char>(stated_count & 0xFF);
  h[2] = static_cast<char>(stated_count >> 8);
  h[3] = 1;
  h[4] = 15;
  h[5] = 24;
  h[6] = static_cast<char>(record_length & 0xFF);
  h[7] = static_cast<char>(record_length >> 8);
  h[8] = 0x0D;
  return h;
}

// A record is 1 + 6 + 3 = 10 bytes with its deletion mark, and the header is 32 + 2 * 32 + 1 = 97
// bytes.
const std::vector<output_testing::dbf_field> kFields = {{"NAME", 'C', 6}, {"PTS", 'N', 3}};

// The header states fewer records than the file holds: the rest is read
// as it comes, and the output's header states what was written.
std::string db3_input() { return dbase3_file(kFields, {{"Anna", " 17"}, {"Bernd", "  4"}}, 1); }

// Differs from db3_input() only in the stated count, 2 instead of 1, so a header copied without
// the update would fail the comparison.
std::string db3_expected() { return dbase3_file(kFields, {{"Anna", " 17"}, {"Bernd", "  4"}}, 2); }

// Offsets here count from 0, while the control text counts from 1: the year at offset 26 is its
// position 27, and the points at 88 are its 89. The year and points must have exactly four
// characters, or the record would no longer be 138 bytes.
std::string evaluation_record(const std::string& name, const std::string& year, const std::string& points) {
  std::string r(138, '.');
  r.replace(0, name.size(), name);
  r.replace(25, 1, "|");
  r.replace(26, 4, year);
  r.replace(31, 5, "First");
  r.replace(88, 4, points);
  return r;
}

// The 866 'H' bytes that the input starts with do not appear in the expected output. The OUTREC
// items add up to 25 + 1 + 25 + 10 + 4 + 2 + 4 + 7 + 2 = 80 bytes for each line.
const char* kEvaluationControl =
    "FILETYPE (FIX, 138) B(866,D) "
    "OUTREC  (1,25,\" \",32,25,\"Wk.03  Jg.\" ,27,4,\"  \",89,4,\" Punkte\",CRLF)";

// Builds the line item by item in the order of the OUTREC list. The dots are the filler of
// evaluation_record(), since the 25-byte fields are copied in full; the '|' at position 26 lies
// between two fields and is left out.
std::string evaluation_line(const std::string& name, const std::string& year, const std::string& points) {
  std::string n = name;
  n.resize(25, '.');
  std::string first = "First";
  first.resize(25, '.');
  return n + " " + first + "Wk.03  Jg." + year + "  " + points + " Punkte\r\n";
}

// Many inputs carry bytes that must not be copied, such as "ignored" after 1Ah or a wrong count.
// Cr states 5 records but holds 2, and its 6 + 8 = 14 bytes are padded to 256. A CI length
// includes its own two bytes, so 5 becomes 3 in the output. In the MI case each slot takes 8
// bytes, and the one flagged 80h is neither copied nor counted. AddrRba writes the records'
// starting offsets, 0, 3 and 7, as 32-bit numbers.
INSTANTIATE_TEST_SUITE_P(
    Types, CopyRun,
    ::testing::Values(
        copy_case{"TxtByDefault", "", "AB\r\nCD\r\n\x1Aignored", "AB\r\nCD\r\n\x1A", 2},
        copy_case{"Fix", "FILETYPE (FIX, 4)", "AAAABBBBCC", "AAAABBBB", 2},
        copy_case{"Fe", "FILETYPE (FE, 35) RECO (4)", "AAAABBBB#CCCC", "AAAABBBB#", 2},
        copy_case{"Cr", "FILETYPE (CR)", bytes({0, 4, 0x55, 0x66, 5, 0}) + "AAAABBBB",
                  bytes({0, 4, 0x55, 0x66, 2, 0}) + "AAAABBBB" + zeros(256 - 14), 2},
        copy_case{"CiBecomesHighFirstLengthWords", "FILETYPE (CI)",
                  bytes({5, 0}) + "ABC" + bytes({4, 0}) + "DE" + bytes({2, 0}) + "zz",
                  bytes({0, 3}) + "ABC" + bytes({0, 2}) + "DE" + "\x1A\x1A" + zeros(256 - 11), 2},
        copy_case{"Cs", "FILETYPE (CS)", bytes({0, 3}) + "ABC" + bytes({0, 1}) + "D",
                  bytes({0, 3}) + "ABC" + bytes({0, 1}) + "D" + "\x1A\x1A" + zeros(256 - 10), 2},
        copy_case{"Dbi", "FILETYPE (DBI)", dbi_header(1, 5) + " AAAA*BBBB\x1Azz",
                  dbi_header(2, 5) + " AAAA*BBBB" + std::string(1024 - 531, '\x1A'), 2},
        copy_case{"Db3", "FILETYPE (DB3)", db3_input() + "junk", db3_expected(), 2},
        copy_case{"Fu", "FILETYPE (FU)",
                  "H" + bytes({3}) + "abcd" + bytes({0x81}) + std::string(129, 'm') + bytes({1}) + "qq",
                  "H" + bytes({3}) + "abcd" + bytes({0x81}) + std::string(129, 'm') + bytes({1}) + "qq", 2},
        copy_case{"MiDropsTheSlotFlagsAndTheHeaderSlot", "FILETYPE (MI)",
                  bytes({6, 0}) + "hhhhhh" + bytes({0, 0, 3, 0}) + "ABC" + bytes({0}) +
                      bytes({0, 0x80, 9, 9}) + "XXXX" + bytes({0, 0, 2, 0}) + "XY" + bytes({0, 0}),
                  bytes({3, 0}) + "ABC" + bytes({2, 0}) + "XY", 2},
        copy_case{"Mp", "FILETYPE (MP)", "L1\r\nL2\r\n", "L1\r\nL2\r\n\x1A", 2},
        copy_case{"MrKeepsTheHeaderSlot", "FILETYPE (MR)", bytes({4, 0}) + "hhhh" + "AAAAAABBBBBB",
                  bytes({4, 0}) + "hhhh" + "AAAAAABBBBBB", 2},
        copy_case{"Ms", "FILETYPE (MS)", bytes({3, 0}) + "ABC" + bytes({1, 0}) + "D",
                  bytes({3, 0}) + "ABC" + bytes({1, 0}) + "D", 2},
        copy_case{"PcbSkipsLeadingNuls", "FILETYPE (PCB)", bytes({0, 0}) + "L1\r\n" + bytes({0}) + "L2\r\n",
                  "L1\r\nL2\r\n\x1A", 2},
        copy_case{"Tab", "FILETYPE (TAB)", "A\tB\r\nC\r\n", "A\tB\r\nC\r\n", 2},
        copy_case{"GpWithItsEndMarker", "FILETYPE (GP (59) (35 35))", "a;bb;##rest", "a;bb;##", 2},
        copy_case{"GpWithoutEndMarker", "FILETYPE (GP (59) (35 35))", "a;bb;c", "a;bb;", 2},
        copy_case{"Rv", "FILETYPE (RV)", "RV" + bytes({10, 0, 3}) + "abc" + bytes({3, 1}) + "z" + bytes({1}),
                  "RV" + bytes({10, 0, 3}) + "abc" + bytes({3, 1}) + "z" + bytes({1}), 2},
        copy_case{"OutfOnFix", "FILETYPE (FIX, 100) OUTF (CR)",
                  std::string(100, 'x') + std::string(100, 'y') + std::string(100, 'z'),
                  bytes({0, 100, 0, 0, 3, 0}) + std::string(100, 'x') + std::string(100, 'y') +
                      std::string(100, 'z') + zeros(512 - 306),
                  3},
        copy_case{"AddrRba", "ADDR (RBA)", "A\r\nBC\r\nD\r\n",
                  bytes({0, 0, 0, 0, 3, 0, 0, 0, 7, 0, 0, 0}) + "\x1A", 3},
        copy_case{"EvaluationLines", kEvaluationControl,
                  std::string(866, 'H') + evaluation_record("Meier", "1991", "0042") +
                      evaluation_record("Schulze", "1992", "0007") + "\x1A",
                  evaluation_line("Meier", "1991", "0042") + evaluation_line("Schulze", "1992", "0007"), 2}),
    [](const ::testing::TestParamInfo<copy_case>& param) { return std::string(param.param.name); });

class CopyRunPasses : public testing_support::ScratchDir {};

// In the smallest sort area (1,200-byte buffer, about 4 KB of record
// chunk) a long input needs many passes: the file is created once, the
// header copied once, the trailer and count written once.
TEST_F(CopyRunPasses, ManyPassesMakeOneFile) {
  std::string input;
  // Starting at 100000 keeps the number at six digits, so each record is 6 + 72 + 2 = 80 bytes and
  // the input 160,000. The records all differ, so one lost, repeated or moved between passes
  // changes the output.
  for (int i = 0; i < 2000; ++i) input += std::to_string(100000 + i) + std::string(72, '-') + "\r\n";
  write_file("IN", input);
  dos::faulty_services services(600);
  const testing_support::run_result r = sort_run("IN", "OUT", "", &services);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.count, 2000);
  EXPECT_EQ(read_file("OUT"), input + "\x1A");
  // Exactly one name may be listed: a second pass that created the output again, or a work file,
  // would add another.
  EXPECT_EQ(testing_support::readable_names(services.created()), std::vector<std::string>{"OUT (temporary)"});
}

// The input header states 7 records on purpose. The output must state the total of all passes,
// 1500 or 05DCh, not the stated number or the count of the last pass.
TEST_F(CopyRunPasses, Db3OfManyPassesCountsEveryRecord) {
  std::vector<std::vector<std::string>> records;
  // The remainder keeps PTS within its three characters; dbase3_file() would cut a longer value.
  // At 10 bytes a record, the 15,000 bytes do not fit in one chunk.
  for (int i = 0; i < 1500; ++i)
    records.push_back({testing_support::joined("N", i), std::to_string(i % 1000)});
  write_file("IN", dbase3_file(kFields, records, 7));
  dos::faulty_services services(600);
  const testing_support::run_result r = sort_run("IN", "OUT", "FILETYPE (DB3)", &services);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.count, 1500);
  EXPECT_EQ(read_file("OUT"), dbase3_file(kFields, records, 1500));
}

TEST_F(CopyRunPasses, FailedRunKeepsTheHeaderWorkFile) {
  write_file("IN", db3_input());
  dos::faulty_services services;
  // The fault is tied to the name OUT, so the header work file is still created before the run
  // fails.
  services.fail_nth(dos::service_call::create, 1, "OUT");
  const testing_support::run_result r = sort_run("IN", "OUT", "FILETYPE (DB3)", &services);
  EXPECT_EQ(r.status, engine::status::kCreateDestination);
  EXPECT_EQ(r.count, 0);
  EXPECT_TRUE(file_exists("SORTWORK.00Z"));
}

}  // namespace
