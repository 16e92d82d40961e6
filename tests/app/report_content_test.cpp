// What the reports say about doubtful entries, and how the spreadsheet
// prints. The sample season is changed in two places: one athlete's year
// of birth is an empty numeric field ("   0", as spreadsheet programs
// write it) in all his competitions, and two women of one name, born in
// different years and starting for different clubs, meet in one year
// group, so that their lines are gathered into one athlete.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/season_fixture.h"

namespace {

using app_testing::csv_record;
using app_testing::kMale;
using app_testing::parse_csv;
using app_testing::printable;
using app_testing::program_result;
using app_testing::split;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::write_file;

const std::string kNoYear = "Fischer, Felix";
const std::string kNamesake = "Quast, Wiebke";
const std::string kDiffering =
    "Geburtsjahr 1990 (Wk. 03) oder 1988 (Wk. 07); Verein TSV Neustadt 1880 (Wk. 03) oder SC Bergheim (Wk. "
    "07)";

std::string padded(const std::string& text, size_t width) {
  return (text + std::string(width, ' ')).substr(0, width);
}

// The first record of a file with points, from record `from` on.
size_t record_with_points(const std::string& dbf, size_t from = 0) {
  for (size_t r = from; r < app_testing::record_count(dbf); ++r)
    if (dbf.compare(app_testing::record_at(r) + 88, 3, "  0") != 0) return r;
  ADD_FAILURE() << "no record with points";
  return 0;
}

bool have_openpyxl() {
  int code = -1;
  run_command("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1", &code);
  return code == 0;
}

class ReportContent : public app_testing::SeasonDir {
 protected:
  void SetUp() override {
    SeasonDir::SetUp();
    // The athlete without a year: every record of his name in the men's files.
    size_t changed = 0;
    for (const int n : kMale) {
      std::string dbf = app_testing::sample_competition(n);
      for (size_t r = 0; r < app_testing::record_count(dbf); ++r)
        if (dbf.compare(app_testing::record_at(r) + 1, 25, padded(kNoYear, 25)) == 0) {
          app_testing::put_field(dbf, r, 27, "   0");
          ++changed;
        }
      write_file(app_testing::competition_file(n), dbf);
    }
    ASSERT_GT(changed, 1u);
    // The namesakes: one start each, in competitions 3 and 7, with 100 and
    // 90 points, so that competition 3's line comes first.
    const struct {
      int competition;
      const char* year;
      const char* club;
      const char* points;
    } namesakes[] = {{3, "1990", "TSV Neustadt 1880", "100"}, {7, "1988", "SC Bergheim", " 90"}};
    for (const auto& s : namesakes) {
      std::string dbf = app_testing::sample_competition(s.competition);
      const size_t r = record_with_points(dbf);
      app_testing::put_name(dbf, r, kNamesake);
      app_testing::put_field(dbf, r, 27, s.year);
      app_testing::put_field(dbf, r, 32, padded(s.club, 25));
      app_testing::put_field(dbf, r, 89, s.points);
      write_file(app_testing::competition_file(s.competition), dbf);
    }
  }

  // Runs the evaluation with every report, all athletes listed.
  program_result evaluate_all() {
    return evaluate("1000 --csv all.csv --csv-excel excel.csv --html page.html --xlsx ranking.xlsx");
  }

  // The rows of a CSV table (after its byte order mark, if any).
  static std::vector<csv_record> table(const std::string& name, char separator) {
    std::string text = read_file(name);
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text = text.substr(3);
    std::vector<csv_record> rows;
    EXPECT_TRUE(parse_csv(text, rows, separator)) << name;
    return rows;
  }

  // The workbook as dump_workbook.py shows it.
  static std::string dump(const std::string& options) {
    int code = -1;
    const std::string text =
        run_command("/usr/bin/python3 " + testing_support::source_path("tests/app/dump_workbook.py") + " " +
                        options + " ranking.xlsx",
                    &code);
    EXPECT_EQ(code, 0) << text;
    return text;
  }
};

TEST_F(ReportContent, AYearOfZeroIsShownAsNoYearEverywhere) {
  const program_result r = evaluate_all();
  ASSERT_EQ(r.code, 0) << r.err;
  // The place lines of the screen and of best.txt: two blanks behind "Jg.".
  for (const std::string& text : {r.out, read_file("best.txt")}) {
    EXPECT_EQ(text.find("-1900"), std::string::npos);
    size_t lines = 0;
    for (const std::string& line : split(text))
      if (line.find(kNoYear) != std::string::npos) {
        ++lines;
        EXPECT_EQ(line.substr(28, 6), "Jg.   ") << line;
      }
    EXPECT_EQ(lines, 1u);
  }
  // The tables: an empty year of birth.
  for (const auto& [name, separator] : {std::pair{"all.csv", ','}, std::pair{"excel.csv", ';'}}) {
    size_t rows = 0;
    for (const csv_record& row : table(name, separator))
      if (row.size() > 4 && row[3] == kNoYear) {
        ++rows;
        EXPECT_EQ(row[4], "") << name;
        EXPECT_EQ(row[1], "1981 und älter") << name;
      }
    EXPECT_EQ(rows, 1u) << name;
  }
  EXPECT_NE(read_file("page.html").find("<td>" + kNoYear + "</td><td></td>"), std::string::npos);
  if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed (scripts/setup.sh installs it)";
  const std::string sheets = dump("");
  size_t rows = 0;
  for (const std::string& line : split(sheets))
    if (line.find("\ts:" + kNoYear + "\t") != std::string::npos) {
      ++rows;
      EXPECT_NE(line.find("\ts:" + kNoYear + "\te:\t"), std::string::npos) << line;
    }
  EXPECT_EQ(rows, 1u);
}

TEST_F(ReportContent, LinesOfOneNameThatDifferAreNamedAndTheirRowMarked) {
  const program_result r = evaluate_all();
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(
      r.err.find("evaluate: SORTED.W: the lines of \"" + kNamesake +
                 "\" differ: year of birth 1990 (competition 3) or 1988 (competition 7); club \"TSV "
                 "Neustadt 1880\" (competition 3) or \"SC Bergheim\" (competition 7); they are ranked as "
                 "one athlete, with the year and club of the first\n"),
      std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("evaluate: in short: warnings: 1 athlete of SORTED.W whose lines differ in year of "
                       "birth or club\n"),
            std::string::npos)
      << r.err;
  // One athlete, both results, the first line's year and club; the note
  // in her row alone.
  for (const auto& [name, separator] : {std::pair{"all.csv", ','}, std::pair{"excel.csv", ';'}}) {
    const std::vector<csv_record> rows = table(name, separator);
    ASSERT_GT(rows.size(), 1u) << name;
    EXPECT_EQ(rows[0].back(), "Abweichende Angaben");
    size_t marked = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
      const csv_record& row = rows[i];
      ASSERT_EQ(row.size(), 17u) << name << " " << i;
      if (row[3] != kNamesake) {
        EXPECT_EQ(row[16], "") << name << ": " << row[3];
        continue;
      }
      ++marked;
      EXPECT_EQ(row[16], kDiffering) << name;
      EXPECT_EQ(row[4], "1990");
      EXPECT_EQ(row[5], "TSV Neustadt 1880");
      EXPECT_EQ((std::vector<std::string>(row.begin() + 6, row.begin() + 10)),
                (std::vector<std::string>{"03", "100", "07", "90"}));
      EXPECT_EQ(row[14], "190");
    }
    EXPECT_EQ(marked, 1u) << name;
  }
  if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed (scripts/setup.sh installs it)";
  const std::string sheets = dump("");
  size_t marked = 0;
  for (const std::string& line : split(sheets)) {
    if (line.rfind("s:Männlich\t", 0) != 0 && line.rfind("s:Weiblich\t", 0) != 0) continue;
    const bool namesake = line.find("\ts:" + kNamesake + "\t") != std::string::npos;
    marked += namesake;
    const std::string last = line.substr(line.rfind('\t') + 1);
    EXPECT_EQ(last, namesake ? "s:" + kDiffering : "e:") << line;
  }
  EXPECT_EQ(marked, 1u);
}

TEST_F(ReportContent, EverySheetPrintsOnA4LandscapeOnePageWideWithItsHeadAndFoot) {
  if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed (scripts/setup.sh installs it)";
  for (const char* season : {"2001", "2026"}) {
    SCOPED_TRACE(season);
    const program_result r = evaluate(std::string("--season ") + season + " --xlsx ranking.xlsx");
    ASSERT_LE(r.code, 1) << r.err;
    std::vector<std::string> setup;
    for (const std::string& line : split(dump("--page-setup")))
      if (line.rfind("sheet\t", 0) == 0 || line.rfind("page\t", 0) == 0 || line.rfind("head\t", 0) == 0 ||
          line.rfind("foot\t", 0) == 0)
        setup.push_back(line);
    std::vector<std::string> expected;
    for (const char* gender : {"Männlich", "Weiblich"}) {
      expected.push_back(std::string("sheet\t") + gender + "\tA2");
      // Landscape, A4 (9), fit to one page wide and any number tall, row 1
      // on every page.
      expected.push_back("page\tlandscape\t9\tTrue\t1\t0\t$1:$1");
      expected.push_back(std::string("head\t|Die besten Leistungen in 4 Wettkämpfen\t-,Bold|") + gender +
                         "\t|Saison " + season);
      expected.push_back("foot\t|\t|Seite &P von &N\t|");
    }
    EXPECT_EQ(setup, expected) << printable(setup.empty() ? "" : setup[0]);
  }
}

}  // namespace
