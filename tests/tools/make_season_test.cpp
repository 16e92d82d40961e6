// make_season --scale: a season with N times the athletes that holds the
// default season, keeps the file layout, and refuses values that are not
// a scale.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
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
using testing_support::file_exists;
using testing_support::program;
using testing_support::read_file;
using testing_support::run_command;

using ScaledSeason = app_testing::GeneratedSeason;

// 0-based offsets and lengths of the record fields looked at here.
struct columns {
  size_t offset, length;
};
constexpr columns kName{1, 25}, kStartNumber{58, 4}, kPoints{88, 3}, kRank{116, 3}, kSquad{119, 2};

std::string cut(const std::string& record, columns c) { return record.substr(c.offset, c.length); }

bool blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// The records of one file, after checking the frame around them.
std::vector<std::string> records_of(const std::string& path) {
  const std::string b = read_file(path);
  std::vector<std::string> records;
  EXPECT_GE(b.size(), kSampleHeader + 1) << path;
  if (b.size() < kSampleHeader + 1) return records;
  const uint32_t count = dword_at(b, 4);
  EXPECT_EQ(b.size(), kSampleHeader + size_t{count} * kSampleRecord + 1) << path;
  EXPECT_EQ(b.back(), '\x1A') << path;
  for (size_t at = kSampleHeader; at + kSampleRecord < b.size(); at += kSampleRecord)
    records.push_back(b.substr(at, kSampleRecord));
  EXPECT_EQ(records.size(), count) << path;
  return records;
}

// The lines of a CSV table without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// A line of the evaluation's CSV table with its years moved by `years`:
// the group ("1993", "1981 und älter"), the year of birth (when there is
// one) and the season. The counted results are put in one order (points,
// then competition): lines of equal points come from the sort runs in an
// order that the moved years may change.
std::string normalised(const std::string& line, int years) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  fields.push_back(field);
  const auto move = [&](std::string& year) {
    if (!year.empty()) year = std::to_string(std::stoi(year) + years) + year.substr(4);
  };
  if (fields.size() < 16) return line;
  move(fields[1]);
  move(fields[4]);
  move(fields[15]);
  std::vector<std::pair<int, std::string>> results;
  for (size_t k = 6; k < 14; k += 2)
    if (!fields[k].empty()) results.emplace_back(-std::stoi(fields[k + 1]), fields[k]);
  std::sort(results.begin(), results.end());
  for (size_t k = 0; k < results.size(); ++k) {
    fields[6 + 2 * k] = results[k].second;
    fields[7 + 2 * k] = std::to_string(-results[k].first);
  }
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + fields[i];
  return out;
}

// A record without the fields that depend on the other starts of the
// competition: start number, place and squad.
std::string own_fields(std::string record) {
  for (const columns c : {kStartNumber, kRank, kSquad}) record.replace(c.offset, c.length, c.length, '#');
  return record;
}

TEST_F(ScaledSeason, ScaleOneWritesTheDefaultBytes) {
  make("--scale 1", "one");
  make("--seed 7 --scale 1", "seven_one");
  make("--seed 7", "seven");
  for (const int n : kCompetitions) {
    const std::string one = read_file("one/" + competition_file(n));
    ASSERT_FALSE(one.empty()) << n;
    // The committed sample was written with the default seed and no scale.
    EXPECT_EQ(one, read_file(testing_support::source_path("examples/season/" + competition_file(n)))) << n;
    EXPECT_EQ(read_file("seven_one/" + competition_file(n)), read_file("seven/" + competition_file(n))) << n;
  }
}

// For a few seeds: every file of the scale-3 season holds three times the
// records of the default file, the default file's records among them, and
// three times as many athletes per gender, each with a name of its own in
// the 14 characters the evaluation's name sort looks at.
TEST_F(ScaledSeason, ScaleThreeHoldsTheDefaultSeasonThreeTimesOver) {
  for (const char* seed : {"2001", "7", "11"}) {
    const std::string base = std::string("--seed ") + seed;
    make(base, std::string("one_") + seed);
    make(base + " --scale 3", std::string("three_") + seed);
    make(base + " --scale 3", std::string("again_") + seed);
    std::set<std::string> names[2][2];  // [scaled][gender]
    std::map<std::string, std::string> name_of_prefix[2];
    for (const int n : kCompetitions) {
      const std::string one_path = std::string("one_") + seed + "/" + competition_file(n);
      const std::string three_path = std::string("three_") + seed + "/" + competition_file(n);
      EXPECT_EQ(read_file(three_path), read_file(std::string("again_") + seed + "/" + competition_file(n)))
          << seed << " " << n;
      const std::vector<std::string> one = records_of(one_path);
      const std::vector<std::string> three = records_of(three_path);
      ASSERT_FALSE(one.empty()) << seed << " " << n;
      EXPECT_EQ(three.size(), 3 * one.size()) << seed << " " << n;

      std::multiset<std::string> scaled_own;
      for (const std::string& r : three) scaled_own.insert(own_fields(r));
      for (const std::string& r : one) {
        const auto found = scaled_own.find(own_fields(r));
        EXPECT_NE(found, scaled_own.end()) << seed << " " << n << ": " << cut(r, kName);
        if (found != scaled_own.end()) scaled_own.erase(found);
      }
      const int g = is_female(n) ? 1 : 0;
      for (const std::string& r : one) names[0][g].insert(cut(r, kName));
      for (const std::string& r : three) {
        const std::string name = cut(r, kName);
        names[1][g].insert(name);
        const auto [it, added] = name_of_prefix[g].emplace(name.substr(0, 14), name);
        EXPECT_TRUE(added || it->second == name) << seed << ": " << name << " and " << it->second;
      }
    }
    for (int g = 0; g < 2; ++g) EXPECT_EQ(names[1][g].size(), 3 * names[0][g].size()) << seed << " " << g;
  }
}

// At a scale where a competition has more than 9,999 - 100 n starts and
// more than 999 places, start numbers and places that do not fit their
// fields are blank, and all others are right-aligned and correct; the
// more than 10,000 athletes of a gender still differ in their first 14
// characters.
TEST_F(ScaledSeason, LargeSeasonBlanksNumbersTooWideForTheirFields) {
  make("--scale 400", ".");
  std::map<std::string, std::string> name_of_prefix[2];
  for (const int n : kCompetitions) {
    const std::vector<std::string> records = records_of(competition_file(n));
    for (const std::string& r : records) {
      const std::string name = cut(r, kName);
      const auto [it, added] = name_of_prefix[is_female(n) ? 1 : 0].emplace(name.substr(0, 14), name);
      EXPECT_TRUE(added || it->second == name) << name << " and " << it->second;
    }
    ASSERT_GT(records.size(), 9999u - 100u * static_cast<unsigned>(n)) << n;
    std::vector<int> points, sorted_points;
    for (const std::string& r : records) points.push_back(std::stoi(cut(r, kPoints)));
    sorted_points = points;
    std::sort(sorted_points.begin(), sorted_points.end());
    size_t blank_starts = 0, blank_ranks = 0;
    for (size_t i = 0; i < records.size(); ++i) {
      const long start_number = 100L * n + static_cast<long>(i) + 1;
      const std::string start_field = cut(records[i], kStartNumber);
      if (start_number > 9999) {
        EXPECT_TRUE(blank(start_field)) << n << " " << i;
        blank_starts += blank(start_field);
      } else {
        EXPECT_EQ(std::stol(start_field), start_number) << n << " " << i;
        EXPECT_NE(start_field.back(), ' ');
      }
      // One more than the number of starts with more points.
      const long rank =
          1 + (sorted_points.end() - std::upper_bound(sorted_points.begin(), sorted_points.end(), points[i]));
      const std::string rank_field = cut(records[i], kRank);
      if (rank > 999) {
        EXPECT_TRUE(blank(rank_field)) << n << " " << i;
        blank_ranks += blank(rank_field);
      } else {
        EXPECT_EQ(std::stol(rank_field), rank) << n << " " << i;
        EXPECT_NE(rank_field.back(), ' ');
      }
    }
    EXPECT_GT(blank_starts, 0u) << n;
    EXPECT_GT(blank_ranks, 0u) << n;
  }
  for (int g = 0; g < 2; ++g) EXPECT_GT(name_of_prefix[g].size(), 10000u) << g;
}

// --season YEAR: the records of the sample with every year of birth and
// date moved by YEAR - 2001, and evaluated for YEAR, the sample's
// ranking for 2001 with the years moved.
TEST_F(ScaledSeason, ASeasonYearMovesTheYearsSoThatTheGroupsStayTheSame) {
  make("", "sample");
  make("--season 2026", "moved");
  constexpr columns kYear{26, 4}, kDate{62, 8};
  for (const int n : kCompetitions) {
    SCOPED_TRACE(n);
    const std::string sample = read_file("sample/" + competition_file(n));
    const std::string moved = read_file("moved/" + competition_file(n));
    ASSERT_EQ(moved.size(), sample.size());
    // The header: the year of its last update, 1900 + 126.
    EXPECT_EQ(static_cast<uint8_t>(moved[1]), 126);
    EXPECT_EQ(moved.substr(2, kSampleHeader - 2), sample.substr(2, kSampleHeader - 2));
    const std::vector<std::string> a = records_of("sample/" + competition_file(n));
    const std::vector<std::string> b = records_of("moved/" + competition_file(n));
    ASSERT_EQ(a.size(), b.size());
    for (size_t r = 0; r < a.size(); ++r) {
      const std::string year = cut(a[r], kYear);
      EXPECT_EQ(cut(b[r], kYear), blank(year) ? year : std::to_string(std::stoi(year) + 25)) << r;
      EXPECT_EQ(cut(b[r], kDate), "2026" + cut(a[r], kDate).substr(4)) << r;
      std::string same = b[r];
      same.replace(kYear.offset, kYear.length, cut(a[r], kYear));
      same.replace(kDate.offset, kDate.length, cut(a[r], kDate));
      EXPECT_EQ(same, a[r]) << r;
    }
  }
  // Each evaluated for its own season: the same table, the years moved.
  for (const auto& [dir, season] : {std::pair{"sample", "2001"}, std::pair{"moved", "2026"}}) {
    int code = -1;
    run_command(std::string("cd ") + dir + " && " + program("evaluate") + " --season " + season +
                    " --csv all.csv >/dev/null 2>&1",
                &code);
    ASSERT_EQ(code, 0) << dir;
  }
  const std::vector<std::string> sample_rows = lines_of(read_file("sample/all.csv"));
  const std::vector<std::string> moved_rows = lines_of(read_file("moved/all.csv"));
  ASSERT_GT(sample_rows.size(), 40u);
  ASSERT_EQ(moved_rows.size(), sample_rows.size());
  EXPECT_EQ(moved_rows[0], sample_rows[0]);
  for (size_t i = 1; i < sample_rows.size(); ++i)
    EXPECT_EQ(normalised(moved_rows[i], 0), normalised(sample_rows[i], 25)) << i;
}

TEST_F(ScaledSeason, BadScalesAndSeasonsAreRefused) {
  const char* const cases[] = {
      "--scale",     "--scale 0",     "--scale -1",    "--scale x",      "--scale 1.5",
      "--scale ''",  "--scale 3x",    "--scale +3",    "--scale 100001", "--scale 99999999999999999999999",
      "--season",    "--season 1899", "--season 2156", "--season 20x6",  "--season -2001",
      "--season ''",
  };
  for (const char* args : cases) {
    int code = -1;
    std::string command = program("make_season") + " " + args;
    // A directory after the value, unless the value is missing.
    if (std::string(args) != "--scale" && std::string(args) != "--season") command += " out";
    run_command(command + " >/dev/null 2>stderr.txt", &code);
    EXPECT_EQ(code, 2) << args;
    EXPECT_NE(read_file("stderr.txt").find("make_season: "), std::string::npos) << args;
    EXPECT_FALSE(file_exists("out")) << args;
    EXPECT_FALSE(file_exists("WKN3.dbf")) << args;
  }
}

// --xlsx: the season as a workbook, a sheet per competition in the order
// of the files, a header row, then the file's records with years and
// points as numbers; no directory goes with it.
TEST_F(ScaledSeason, TheWorkbookHoldsEachFilesRecordsOnItsSheet) {
  int code = -1;
  run_command(program("make_season") + " --xlsx season.xlsx >/dev/null", &code);
  ASSERT_EQ(code, 0);
  run_command("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null", &code);
  if (code != 0) GTEST_SKIP() << "python3-openpyxl is not installed (scripts/setup.sh installs it)";
  const std::string said = run_command(
      "/usr/bin/python3 -c '\n"
      "import openpyxl\n"
      "book = openpyxl.load_workbook(\"season.xlsx\")\n"
      "for sheet in book.worksheets:\n"
      "    rows = list(sheet.iter_rows(values_only=True))\n"
      "    numbers = all(isinstance(r[4], int) and (r[1] is None or isinstance(r[1], int)) for r in "
      "rows[1:])\n"
      "    print(sheet.title, len(rows) - 1, \",\".join(rows[0]), numbers, rows[1][0])\n"
      "'");
  std::string expected;
  for (const int n : app_testing::kCompetitions) {
    const std::vector<std::string> records =
        records_of(testing_support::source_path("examples/season/" + competition_file(n)));
    std::string first = records.empty() ? "" : cut(records[0], kName);
    first.erase(first.find_last_not_of(' ') + 1);
    expected += "WKN" + std::to_string(n) + " " + std::to_string(records.size()) +
                " Name,Jahrgang,Verein,Ort,Punkte,Wertung True " + first + "\n";
  }
  EXPECT_EQ(said, expected);
  EXPECT_FALSE(file_exists("WKN3.dbf"));

  for (const char* args : {"--xlsx", "--xlsx other.xlsx out"}) {
    run_command(program("make_season") + " " + args + " >/dev/null 2>stderr.txt", &code);
    EXPECT_EQ(code, 2) << args;
    EXPECT_NE(read_file("stderr.txt").find("make_season: "), std::string::npos) << args;
    EXPECT_FALSE(file_exists("other.xlsx")) << args;
    EXPECT_FALSE(file_exists("out")) << args;
  }
}

}  // namespace
