// What failed runs do to the evaluation: the exit code, which S<n>.t
// files the second runs list, and which sorted files are ranked. The
// console keeps one line per run with its count and status; the notes on
// what was left out go to standard error.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/season_fixture.h"

namespace {

using app_testing::between;
using app_testing::golden;
using app_testing::program_result;
using app_testing::sorted_line;
using app_testing::split;
using testing_support::file_exists;
using testing_support::read_file;
using testing_support::write_file;

// Lines that a competition adds to its gender's sorted file: its records
// with a result (the second run drops the points "  0").
int lines_with_result(int n) {
  const std::string dbf = app_testing::sample_competition(n);
  int count = 0;
  for (size_t r = 0; r < app_testing::record_count(dbf); ++r)
    count += dbf.compare(app_testing::record_at(r) + 88, 3, "  0") != 0;
  return count;
}

std::string second_run_line(int count, int status) {
  return "2.Sortlauf        Anzahl Records =" + std::to_string(count) +
         "       Status Code    =" + std::to_string(status);
}

// The men's part of a console: from their progress line to the women's
// titles (to the end when the women are not ranked).
std::string male_console(const std::string& all) {
  const size_t start = all.find("Sortierung läuft... Männlich");
  if (start == std::string::npos) return "";
  const std::string titles = "\n **************************************************************\n";
  const size_t men = all.find(titles, start);
  const size_t women = men == std::string::npos ? men : all.find(titles, men + titles.size());
  return all.substr(start, women == std::string::npos ? women : women - start);
}

std::string golden_male_console() { return male_console(golden("console.txt")); }

// The men's part of the golden best.txt (the first of its two reports).
std::string golden_male_report() {
  const std::string all = golden("best.txt");
  return all.substr(0, all.find('\f', 1));
}

class RunOutcomes : public app_testing::SeasonDir {};

TEST_F(RunOutcomes, AMissingCompetitionIsLeftOutAndTheOthersAreRanked) {
  std::filesystem::remove("WKN9.dbf");
  const program_result r = evaluate();
  EXPECT_EQ(r.code, 1);
  const std::vector<std::string> seen = split(r.out);
  const std::vector<std::string> expected = split(golden("console.txt"));
  ASSERT_GT(seen.size(), 15u);
  // Line 0 is empty; lines 1..10 are the first runs, competition 9 fifth.
  for (size_t i = 1; i <= 10; ++i) {
    if (i == 5)
      EXPECT_EQ(seen[5], "1.Sortlauf      Wettkampf = 9     Anzahl Records = 0     Status Code    = 214");
    else EXPECT_EQ(seen[i], expected[i]) << i;
  }
  EXPECT_FALSE(file_exists("S9.t"));
  // The female run reads the four other files and succeeds.
  EXPECT_EQ(seen[11], "Sortierung läuft... Weiblich");
  const int female =
      lines_with_result(3) + lines_with_result(7) + lines_with_result(17) + lines_with_result(21);
  EXPECT_EQ(seen[13], second_run_line(female, 0));
  // Standard error names the file and the system's reason.
  EXPECT_EQ(r.err,
            "evaluate: competition 9: WKN9.dbf: No such file or directory (status 214: an input file could "
            "not be opened)\n"
            "evaluate: competition 9 is left out of sorted.w: its first run did not succeed\n"
            "evaluate: in short: left out: competition 9\n"
            "evaluate: best.txt is new\n");
  // Men as always; women ranked without a result of competition 9.
  EXPECT_EQ(male_console(r.out), golden_male_console());
  const std::string best = read_file("best.txt");
  EXPECT_EQ(best.substr(0, best.find('\f', 1)), golden_male_report());
  const std::string women = best.substr(best.find('\f', 1));
  EXPECT_NE(women.find("Jahrgang 1993"), std::string::npos);
  for (const std::string& line : split(women))
    if (line.size() > 60 && line[2] == '.') {
      EXPECT_EQ(line.substr(61, 16).find("09"), std::string::npos) << line;
    }
}

TEST_F(RunOutcomes, AnEarlierEvaluationsLineFileIsKeptButNeverRanked) {
  std::filesystem::remove("WKN9.dbf");
  const std::string stale = sorted_line(" Alt, Anna", "Vorjahr", 9, "1990", 123);
  write_file("S9.t", stale);
  const program_result r = evaluate();
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(read_file("S9.t"), stale);
  const int female =
      lines_with_result(3) + lines_with_result(7) + lines_with_result(17) + lines_with_result(21);
  EXPECT_NE(r.out.find(std::string("\n").append(second_run_line(female, 0))), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Alt, Anna"), std::string::npos);
  EXPECT_EQ(read_file("best.txt").find("Alt, Anna"), std::string::npos);
  EXPECT_EQ(read_file("sorted.w").find("Alt, Anna"), std::string::npos);
}

TEST_F(RunOutcomes, ASeasonOfOneGenderIsRankedWithoutTheOther) {
  const std::string all = golden("best.txt");
  const size_t women_from = all.find('\f', 1);
  const struct {
    const char* present;
    const int* missing;
    const char* missing_sorted;
    const char* missing_title;
    const char* note;
    std::string best;
  } cases[] = {
      {"men", app_testing::kFemale, "sorted.w", "Weiblich",
       "evaluate: none of WKN3.dbf, WKN7.dbf, WKN9.dbf, WKN17.dbf, WKN21.dbf is here: the season is ranked "
       "without the women\n",
       all.substr(0, women_from)},
      {"women", app_testing::kMale, "sorted.m", "Männlich",
       "evaluate: none of WKN4.dbf, WKN8.dbf, WKN10.dbf, WKN18.dbf, WKN22.dbf is here: the season is ranked "
       "without the men\n",
       all.substr(women_from)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.present);
    for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
    for (const int n : app_testing::kCompetitions)
      std::filesystem::copy_file(
          testing_support::source_path("examples/season/" + app_testing::competition_file(n)),
          app_testing::competition_file(n));
    for (int i = 0; i < 5; ++i) std::filesystem::remove(app_testing::competition_file(c.missing[i]));
    // An earlier evaluation of both genders left its files.
    const std::string stale = sorted_line(" Alt, Anna", "Vorjahr", 9, "1990", 123);
    write_file(c.missing_sorted, stale);
    write_file("best.txt", "an earlier ranking\r\n");
    const program_result r = evaluate("--html r.html --csv r.csv --xlsx r.xlsx");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, c.note);
    // The missing gender's runs show as they are; its sorted file is left
    // alone and nowhere ranked.
    EXPECT_NE(r.out.find(std::string("\n").append(second_run_line(0, -1)).append("\n")), std::string::npos)
        << r.out;
    EXPECT_EQ(read_file(c.missing_sorted), stale);
    EXPECT_EQ(read_file("best.txt"), c.best);
    const std::string titles = "\n ******** Die besten Leistungen in 4 Wettkämpfen";
    EXPECT_EQ(r.out.find(titles), r.out.rfind(titles));
    if (std::string(c.present) == "men") {
      EXPECT_EQ(male_console(r.out), golden_male_console() + "\n");
    }
    // The reports hold the gender of the season alone: no page, no rows,
    // no sheet for the other.
    const std::string page = read_file("r.html");
    EXPECT_EQ(page.find("nicht erstellt"), std::string::npos);
    EXPECT_EQ(page.find(c.missing_title), std::string::npos);
    EXPECT_EQ(read_file("r.csv").find("\r\n" + std::string(c.missing_title) + ","), std::string::npos);
    const std::string book = read_file("r.xlsx");
    EXPECT_NE(book.find("xl/worksheets/sheet1.xml"), std::string::npos);
    EXPECT_EQ(book.find("xl/worksheets/sheet2.xml"), std::string::npos);
  }
}

TEST_F(RunOutcomes, AFailedSecondRunIsNotRanked) {
  // A directory of that name: the sorted file cannot be written.
  std::filesystem::create_directory("sorted.m");
  const std::string earlier = golden("best.txt");
  write_file("best.txt", earlier);
  const program_result r = evaluate();
  EXPECT_EQ(r.code, 1);
  const std::vector<std::string> lines = split(between(r.out, "Sortierung läuft... Männlich"));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2].rfind("2.Sortlauf        Anzahl Records =", 0), 0u) << lines[2];
  EXPECT_EQ(lines[2].find("Status Code    =0"), std::string::npos) << lines[2];
  const std::string status = lines[2].substr(lines[2].rfind('=') + 1);
  // The reason of the failed run, what became of best.txt, and last the
  // summary.
  EXPECT_EQ(r.err, "evaluate: the second run of sorted.m failed: sorted.m: Is a directory (status " + status +
                       ": the output file or a work file could not be created)"
                       "\nevaluate: SORTED.M is not ranked: this evaluation did not write it with status 0"
                       "\nevaluate: best.txt is left as it was: not every gender of the season was ranked"
                       "\nevaluate: in short: left out: the men's ranking"
                       "\nevaluate: best.txt is the old one, not this evaluation's ranking\n");
  // Only the women's pass runs: one pair of titles, on the screen; best.txt
  // keeps the earlier ranking of both genders, byte for byte.
  const std::string titles = "\n ******** Die besten Leistungen in 4 Wettkämpfen";
  EXPECT_EQ(r.out.find(titles), r.out.rfind(titles));
  EXPECT_EQ(read_file("best.txt"), earlier);
  EXPECT_TRUE(testing_support::temporaries_left().empty());
}

TEST_F(RunOutcomes, AFirstRunThatCannotWriteItsLineFileNamesThatFile) {
  // A folder in the place of S4.t: the run cannot put its output there.
  std::filesystem::create_directory("S4.t");
  const program_result r = evaluate();
  EXPECT_EQ(r.code, 1);
  const std::string first = split(r.err)[0];
  EXPECT_EQ(first.rfind("evaluate: competition 4: S4.t: ", 0), 0u) << r.err;
  EXPECT_NE(first.find("(status "), std::string::npos) << first;
  EXPECT_NE(r.err.find("evaluate: competition 4 is left out of sorted.m: its first run did not succeed\n"),
            std::string::npos)
      << r.err;
}

TEST_F(RunOutcomes, AFolderWithoutAnyCompetitionFileSaysSoInOneLine) {
  for (const int n : app_testing::kCompetitions) std::filesystem::remove(app_testing::competition_file(n));
  // A file of a number that is not evaluated does not count.
  std::filesystem::copy_file(testing_support::source_path("examples/season/WKN3.dbf"), "WKN5.dbf");
  const program_result r = evaluate();
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "evaluate: no competition file here: none of WKN3.dbf, WKN4.dbf, WKN7.dbf, WKN8.dbf, WKN9.dbf, "
            "WKN10.dbf, WKN17.dbf, WKN18.dbf, WKN21.dbf, WKN22.dbf is in this folder\n");
  EXPECT_FALSE(file_exists("best.txt"));
  EXPECT_FALSE(file_exists("S3.t"));
  // One file, in any letter case, is enough for the evaluation to run.
  std::filesystem::copy_file(testing_support::source_path("examples/season/WKN3.dbf"), "wkn3.DBF");
  const program_result one = evaluate();
  EXPECT_EQ(one.code, 1);
  EXPECT_NE(one.out.find("Wettkampf = 3     Anzahl Records = 26     Status Code    = 0"), std::string::npos);
  EXPECT_TRUE(file_exists("S3.t"));
  // The women are the season: best.txt holds them, from the one file.
  EXPECT_NE(read_file("best.txt").find("Jahrgang"), std::string::npos);
}

TEST_F(RunOutcomes, TheSampleSeasonSucceedsWithExitZeroAndNoNotes) {
  const program_result r = evaluate();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
