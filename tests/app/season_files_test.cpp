// The sample season's generator: rerunnable, the dBASE III layout the
// evaluation reads, and files that a dBASE reader opens with the fields
// the generator meant.
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/app/dbf_fixture.h"
#include "tests/support/test_support.h"

namespace {

using app_testing::competition_file;
using app_testing::dword_at;
using app_testing::is_female;
using app_testing::kCompetitions;
using app_testing::kSampleHeader;
using app_testing::kSampleRecord;
using app_testing::word_at;
using testing_support::file_exists;
using testing_support::program;
using testing_support::read_file;
using testing_support::run_command;

using Season = app_testing::GeneratedSeason;

// Bytes first..last (1-based) of a record, trailing blanks removed.
std::string field(const std::string& record, size_t first, size_t last) {
  // Both ends are inclusive, so field(rec, 2, 26) is substr(1, 25), the 25 bytes behind the
  // deletion flag. Leading blanks stay, and a field of blanks alone comes back empty.
  std::string v = record.substr(first - 1, last - first + 1);
  while (!v.empty() && v.back() == ' ') v.pop_back();
  return v;
}

// Runs a and b must agree byte for byte, c must differ somewhere, and default must equal the
// committed files. A change to the generator's output therefore needs the files in examples/season
// regenerated too.
TEST_F(Season, TheSameSeedGivesTheSameBytes) {
  make("--seed 7", "a");
  make("--seed 7", "b");
  make("--seed 8", "c");
  make("", "default");
  bool any_difference = false;
  for (const int n : kCompetitions) {
    const std::string a = read_file("a/" + competition_file(n));
    ASSERT_FALSE(a.empty()) << n;
    EXPECT_EQ(a, read_file("b/" + competition_file(n))) << n;
    // The flag gathers over the competitions: two seeds may agree on one file, but not on all of
    // them.
    any_difference = any_difference || a != read_file("c/" + competition_file(n));
    // The committed sample is what the generator writes with its default seed.
    EXPECT_EQ(read_file("default/" + competition_file(n)),
              read_file(testing_support::source_path("examples/season/" + competition_file(n))))
        << n;
  }
  EXPECT_TRUE(any_difference);
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("a")) count += entry.is_regular_file();
  // An extra regular file fails the test just as a missing one does.
  EXPECT_EQ(count, 10);
}

TEST_F(Season, BadArgumentsAreRefused) {
  for (const char* args : {"--seed", "--seed x", "--seed -1", "--bogus", "one two"}) {
    int code = -1;
    run_command(program("make_season") + " " + args + " 2>/dev/null", &code);
    EXPECT_EQ(code, 2) << args;
  }
  // The pair "one two" must be refused before its first word is used as a place to write.
  EXPECT_FALSE(file_exists("one"));
}

TEST_F(Season, FilesHaveTheLayoutTheEvaluationReads) {
  make("--seed 11", ".");
  // Per gender: the results of each athlete (name -> points), the years.
  std::map<std::string, std::vector<int>> results[2];
  // Slot 1 is for competitions where is_female holds. The name is the key, so an athlete's year is
  // kept once however many starts there are, and the last one read wins.
  std::map<std::string, std::string> years[2];
  for (const int n : kCompetitions) {
    const std::string b = read_file(competition_file(n));
    // The offsets read below lie within the header, so a shorter file has to stop the test here.
    ASSERT_GE(b.size(), kSampleHeader + 1) << n;
    EXPECT_EQ(b[0], '\x03');
    EXPECT_EQ(word_at(b, 8), kSampleHeader);
    EXPECT_EQ(word_at(b, 10), kSampleRecord);
    const uint32_t records = dword_at(b, 4);
    EXPECT_EQ(b.size(), kSampleHeader + records * kSampleRecord + 1) << n;
    EXPECT_EQ(b.back(), '\x1A');
    // The 32-byte file header and 26 descriptors of 32 bytes put the terminator at offset 864.
    EXPECT_EQ(b[32 + 26 * 32], '\x0D');
    // The sum begins at 1 for the deletion flag in front of the fields; the 26 lengths add 137,
    // which gives 138.
    size_t lengths = 1;
    for (size_t i = 0; i < 26; ++i) lengths += static_cast<uint8_t>(b[32 + 32 * i + 16]);
    EXPECT_EQ(lengths, kSampleRecord);
    EXPECT_GT(records, 10u);
    for (uint32_t r = 0; r < records; ++r) {
      const std::string rec = b.substr(kSampleHeader + r * kSampleRecord, kSampleRecord);
      EXPECT_EQ(rec[0], ' ');
      const std::string name = field(rec, 2, 26);
      ASSERT_FALSE(name.empty());
      // Offset 88 counts from 0: these are bytes 89 to 91 in the 1-based counting of field(), and
      // the mark at rec[91] is byte 92.
      const std::string points = rec.substr(88, 3);
      // Right-aligned digits, then the rating mark: blank, or N without a result.
      ASSERT_NE(points.back(), ' ') << points;
      // In " 45" both searches give 1; a sign or letter before the digits would make them differ.
      EXPECT_EQ(points.find_first_not_of(' '), points.find_first_of("0123456789")) << points;
      const int value = std::stoi(points);
      EXPECT_EQ(rec[91], value == 0 ? 'N' : ' ') << points;
      // A start without a result shows as "  0", the text the evaluation drops.
      if (value == 0) {
        // std::stoi also reads "000" as 0, so the exact text needs a check of its own.
        EXPECT_EQ(points, "  0");
      }
      results[is_female(n) ? 1 : 0][name].push_back(value);
      years[is_female(n) ? 1 : 0][name] = rec.substr(26, 4);
    }
  }
  for (int g = 0; g < 2; ++g) {
    // The sample has to contain certain cases for each gender: athletes with five results, results
    // of 0, more than five born in 1993, someone born in 1981 or earlier, and exactly one athlete
    // without a year.
    int five = 0, zeros = 0, born_1993 = 0, oldest = 0, no_year = 0;
    for (const auto& [name, points] : results[g]) {
      five += points.size() == 5;
      for (int p : points) zeros += p == 0;
    }
    for (const auto& [name, year] : years[g]) {
      born_1993 += year == "1993";
      // The blank test has to come first, because std::stoi throws on four blanks.
      oldest += year != "    " && std::stoi(year) <= 1981;
      no_year += year == "    ";
    }
    EXPECT_GT(five, 0) << g;
    EXPECT_GT(zeros, 0) << g;
    EXPECT_GT(born_1993, 5) << g;
    EXPECT_GT(oldest, 0) << g;
    EXPECT_EQ(no_year, 1) << g;
  }
}

// Debian's dBASE reader, when it is installed.
std::string python_with_dbfread() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    int code = -1;
    run_command(std::string(python) + " -c 'import dbfread' 2>/dev/null", &code);
    if (code == 0) return python;
  }
  return "";
}

TEST_F(Season, ADbaseReaderSeesTheMeantFields) {
  const std::string python = python_with_dbfread();
  if (python.empty()) GTEST_SKIP() << "python3-dbfread is not installed (apt-get install python3-dbfread)";
  make("", ".");
  testing_support::write_file("show.py",
                              "import sys, dbfread\n"
                              "t = dbfread.DBF(sys.argv[1], load=True)\n"
                              "h = t.header\n"
                              "print(h.dbversion, h.numrecords, h.headerlen, h.recordlen)\n"
                              "print(' '.join('%s:%s:%d' % (f.name, f.type, f.length) for f in t.fields))\n"
                              "for r in t.records:\n"
                              "    print('%s|%s|%s|%s|%s|%s' % (r['NAME'], r['JAHRGANG'], r['VEREIN'],\n"
                              "          r['PUNKTE'], r['WKNR'], r['DATUM'].isoformat()))\n");
  const std::string fields =
      "NAME:C:25 JAHRGANG:N:4 GESCHL:C:1 VEREIN:C:25 WKNR:N:2 STARTNR:N:4 DATUM:D:8 ORT:C:18 "
      "PUNKTE:N:3 WERTUNG:C:1 DISZ1:N:3 DISZ2:N:3 DISZ3:N:3 DISZ4:N:3 DISZ5:N:3 DISZ6:N:3 DISZ7:N:3 "
      "DISZ8:N:3 PLATZ:N:3 RIEGE:C:2 KLASSE:C:3 GEPRUEFT:L:1 AK:C:3 LIZENZ:C:6 "
      "STATUS:C:2 NATION:C:2";
  for (const int n : kCompetitions) {
    int code = -1;
    const std::string seen = run_command(python + " show.py " + competition_file(n), &code);
    ASSERT_EQ(code, 0) << n;
    // The same records read straight from the bytes.
    const std::string b = read_file(competition_file(n));
    const uint32_t records = dword_at(b, 4);
    // The first line is what show.py prints from the header: version 3, the record count, 866
    // header bytes and 138 bytes per record.
    std::string expected = "3 " + std::to_string(records) + " 866 138\n" + fields + "\n";
    for (uint32_t r = 0; r < records; ++r) {
      const std::string rec = b.substr(kSampleHeader + r * kSampleRecord, kSampleRecord);
      const std::string year = field(rec, 27, 30);
      const std::string date = field(rec, 63, 70);
      // Each value takes the form Python prints: a blank year is None, points of "  0" become 0,
      // and a date such as 20010512 becomes 2001-05-12. The competition number comes from n, not
      // from the bytes, so a wrong WKNR in the file shows up.
      expected +=
          field(rec, 2, 26) + "|" +
          (year.find_first_not_of(' ') == std::string::npos ? "None" : std::to_string(std::stoi(year))) +
          "|" + field(rec, 32, 56) + "|" + std::to_string(std::stoi(rec.substr(88, 3))) + "|" +
          std::to_string(n) + "|" + date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2) +
          "\n";
    }
    EXPECT_EQ(seen, expected) << n;
  }
}

}  // namespace
