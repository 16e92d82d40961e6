// A season larger than the old line limit: every line of the sorted files
// is read, so every athlete is ranked with every counted result. The
// expected ranking is worked out here from the competition files
// themselves: per athlete the best four results above 0 points.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/app/app_helpers.h"
#include "tests/app/dbf_fixture.h"
#include "tests/support/test_support.h"

namespace {

using app_testing::competition_file;
using app_testing::is_female;
using app_testing::kCompetitions;
using app_testing::record_at;
using app_testing::record_count;
using app_testing::split;
using testing_support::read_file;

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Per gender and name: the points counted, best first.
using ranking = std::map<std::string, std::map<std::string, std::vector<int>>>;

ranking expected_from_files() {
  std::map<std::string, std::map<std::string, std::vector<int>>> all;
  for (const int n : kCompetitions) {
    const std::string dbf = read_file(competition_file(n));
    for (size_t r = 0; r < record_count(dbf); ++r) {
      const std::string record = dbf.substr(record_at(r), app_testing::kSampleRecord);
      const int points = std::atoi(record.substr(88, 3).c_str());
      if (points > 0)
        // The line's 25 name columns are the deletion mark and 24 bytes of
        // the name.
        all[is_female(n) ? "Weiblich" : "Männlich"][trimmed(record.substr(0, 25))].push_back(points);
    }
  }
  for (auto& [gender, athletes] : all)
    for (auto& [name, points] : athletes) {
      std::sort(points.begin(), points.end(), std::greater<int>());
      if (points.size() > 4) points.resize(4);
    }
  return all;
}

using LargeSeason = app_testing::GeneratedSeason;

TEST_F(LargeSeason, EveryAthleteOfMoreThanFiveThousandLinesIsRankedWithAllHerResults) {
  make("--scale 40", ".");
  int code = -1;
  testing_support::run_command(
      testing_support::program("evaluate") + " 1000 --csv-excel all.csv >screen.txt 2>stderr.txt", &code);
  ASSERT_EQ(code, 0) << read_file("stderr.txt");
  for (const char* sorted : {"sorted.w", "sorted.m"})
    ASSERT_GT(split(read_file(sorted)).size(), 5001u) << sorted << " holds more than 5,000 lines";

  ranking shown;
  std::map<std::string, std::map<std::string, int>> totals;
  const std::vector<std::string> lines = split(read_file("all.csv").substr(3));
  ASSERT_GT(lines.size(), 2u);
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    std::string line = lines[i];
    if (line.back() == '\r') line.pop_back();
    const std::vector<std::string> f = app_testing::split(line, ';');
    ASSERT_GE(f.size(), 15u) << line;
    std::vector<int>& points = shown[f[0]][f[3]];
    EXPECT_TRUE(points.empty()) << "one row per athlete: " << f[3];
    for (size_t k = 0; k < 4; ++k)
      if (!f[7 + 2 * k].empty()) points.push_back(std::atoi(f[7 + 2 * k].c_str()));
    totals[f[0]][f[3]] = std::atoi(f[14].c_str());
  }
  const ranking expected = expected_from_files();
  ASSERT_EQ(expected.size(), 2u);
  for (const auto& [gender, athletes] : expected) {
    SCOPED_TRACE(gender);
    EXPECT_EQ(shown[gender].size(), athletes.size()) << "every athlete is ranked";
    for (const auto& [name, points] : athletes) {
      EXPECT_EQ(shown[gender][name], points) << name;
      int sum = 0;
      for (const int p : points) sum += p;
      EXPECT_EQ(totals[gender][name], sum) << name;
    }
  }
  // best.txt lists them all too (the argument allows 1000 places a group).
  const std::string best = read_file("best.txt");
  size_t place_lines = 0;
  for (const std::string& line : split(best))
    place_lines += !line.empty() && line[0] >= '0' && line[0] <= '9' && line.find("Jg.") != std::string::npos;
  EXPECT_EQ(place_lines, expected.at("Weiblich").size() + expected.at("Männlich").size());
}

}  // namespace
