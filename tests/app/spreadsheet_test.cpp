// The spreadsheet (--xlsx): read back by python3-openpyxl (sheets, frozen
// header row, cell types, widths, values and order against the CSV table)
// and converted to CSV by headless LibreOffice; written whole or not at
// all.
#include <filesystem>
#include <string>
#include <vector>

#include "app/code_page.h"
#include "app/evaluation.h"
#include "platform/faulty_dos.h"
#include "tests/app/season_fixture.h"

namespace {

using app_testing::printable;
using app_testing::program_result;
using app_testing::split;
using testing_support::file_exists;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::write_file;

bool have(const std::string& check) {
  int code = -1;
  run_command(check + " >/dev/null 2>&1", &code);
  return code == 0;
}

// The lines of the CSV table without their CR LF, header first.
std::vector<std::string> csv_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::string line : split(text)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// A sheet as the dump shows it.
struct sheet {
  std::string name, freeze;
  std::vector<double> widths;
  std::vector<std::vector<std::string>> rows;  // cells as "n:", "s:", "e:"
};

std::vector<sheet> read_dump(const std::string& text) {
  std::vector<sheet> sheets;
  for (const std::string& line : split(text)) {
    if (line.empty()) continue;
    const std::vector<std::string> cells = app_testing::split(line, '\t');
    if (cells[0] == "sheet") {
      sheets.push_back({cells.at(1), cells.at(2), {}, {}});
    } else if (cells[0] == "widths") {
      for (size_t i = 1; i < cells.size(); ++i) sheets.back().widths.push_back(std::stod(cells[i]));
    } else {
      sheets.back().rows.push_back(cells);
    }
  }
  return sheets;
}

// Columns whose values are numbers: Platz, Geburtsjahr, the four Punkte,
// Summe, Saison.
bool numeric_column(size_t column) {
  return column == 2 || column == 4 || (column >= 7 && column <= 13 && column % 2 == 1) || column == 14 ||
         column == 15;
}

class Spreadsheet : public app_testing::SeasonDir {};

TEST_F(Spreadsheet, EverySheetHoldsItsGenderAsTheCsvTableDoesWithNumbersAsNumbers) {
  if (!have("/usr/bin/python3 -c 'import openpyxl'"))
    GTEST_SKIP() << "python3-openpyxl is not installed (scripts/setup.sh installs it)";
  // A name with a semicolon and an umlaut from the file's code page.
  std::string four = app_testing::sample_competition(4);
  app_testing::put_name(four, 0, "Kai; Blitz, J\x94rg");
  write_file("WKN4.dbf", four);
  const program_result r = evaluate("--season 2001 --xlsx ranking.xlsx --csv all.csv");
  ASSERT_EQ(r.code, 0) << r.err;
  int code = -1;
  const std::string dump = run_command(
      "/usr/bin/python3 " + testing_support::source_path("tests/app/dump_workbook.py") + " ranking.xlsx",
      &code);
  ASSERT_EQ(code, 0) << dump;
  const std::vector<sheet> sheets = read_dump(dump);
  ASSERT_EQ(sheets.size(), 2u) << dump.substr(0, 300);
  EXPECT_EQ(sheets[0].name, "Männlich");
  EXPECT_EQ(sheets[1].name, "Weiblich");

  const std::vector<std::string> table = csv_lines(read_file("all.csv"));
  size_t next = 1;  // the CSV line that the next sheet row must match
  for (const sheet& s : sheets) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.freeze, "A2");  // the header row stays in view
    ASSERT_GT(s.rows.size(), 20u);
    ASSERT_EQ(s.widths.size(), 17u);
    for (size_t row = 0; row < s.rows.size(); ++row) {
      const std::vector<std::string>& cells = s.rows[row];
      std::vector<std::string> values;
      for (size_t c = 0; c < cells.size(); ++c) {
        const std::string kind = cells[c].substr(0, 2);
        const std::string value = cells[c].substr(2);
        values.push_back(value);
        if (row == 0 || kind == "e:") continue;
        EXPECT_EQ(kind, numeric_column(c) ? "n:" : "s:") << "row " << row << " column " << c << ": " << value;
        // Every column is at least as wide as its widest text.
        EXPECT_GE(s.widths[c], static_cast<double>(evaluation::character_count(value))) << value;
      }
      // Values and order as in the CSV table (quoting aside).
      std::string joined;
      for (size_t c = 0; c < values.size(); ++c) {
        if (c) joined += ',';
        const bool quoted = values[c].find_first_of(",;\"") != std::string::npos;
        if (quoted) joined += '"';
        joined += values[c];
        if (quoted) joined += '"';
      }
      const std::string expected = row == 0 ? table[0] : next < table.size() ? table[next++] : "(none)";
      EXPECT_EQ(joined, expected) << row;
    }
  }
  EXPECT_EQ(next, table.size()) << "every athlete of the CSV table is in a sheet";
  EXPECT_NE(dump.find("s:Kai; Blitz, Jörg"), std::string::npos);
  EXPECT_NE(dump.find("\tn:2001\te:\n"), std::string::npos);  // the season year, no note
}

TEST_F(Spreadsheet, LibreOfficeReadsTheSheetsAsTheCsvTable) {
  if (!have("command -v soffice")) GTEST_SKIP() << "LibreOffice is not installed (libreoffice-calc-nogui)";
  const program_result r = evaluate("--xlsx ranking.xlsx --csv all.csv");
  ASSERT_EQ(r.code, 0) << r.err;
  std::filesystem::create_directory("home");
  const std::string here = std::filesystem::current_path().string();
  int code = -1;
  // The last option exports every sheet to a file of its own.
  const std::string log = run_command(
      "HOME=" + here +
          "/home timeout 180 soffice --headless --norestore --convert-to "
          "'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' --outdir out "
          "ranking.xlsx 2>&1",
      &code);
  ASSERT_EQ(code, 0) << log;
  const std::vector<std::string> table = csv_lines(read_file("all.csv"));
  std::vector<std::string> sheets_together = {table[0]};
  for (const char* gender : {"Männlich", "Weiblich"}) {
    const std::string name = std::string("out/ranking-") + gender + ".csv";
    ASSERT_TRUE(file_exists(name)) << log;
    const std::vector<std::string> lines = csv_lines(read_file(name));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], table[0]);
    for (size_t i = 1; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].rfind(std::string(gender) + ",", 0), 0u) << lines[i];
      sheets_together.push_back(lines[i]);
    }
  }
  EXPECT_EQ(sheets_together, table);
}

TEST_F(Spreadsheet, AWorkbookThatCannotBePutInPlaceLeavesTheOldFileAndNoTemporary) {
  write_file("ranking.xlsx", "old bytes");
  // The workbook's commit is the last of the run: each run's output, then
  // best.txt, then the workbook.
  dos::faulty_services counting;
  ASSERT_EQ(evaluate_on(counting, {"--xlsx", "other.xlsx"}).code, 0);
  const int commits = counting.calls(dos::service_call::commit_temporary);
  const struct {
    const char* failure;
    dos::service_call service;
    int nth;
    const char* name;
  } cases[] = {{"its temporary cannot be made", dos::service_call::create_temporary, 1, "ranking.xlsx"},
               {"its bytes cannot be copied", dos::service_call::write, 0, ""},
               {"it cannot be put in place", dos::service_call::commit_temporary, commits, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    dos::faulty_services services;
    // The copy's write is the last write of the run.
    const int nth = c.nth != 0 ? c.nth : counting.calls(dos::service_call::write);
    services.fail_nth(c.service, nth, c.name);
    const program_result r = evaluate_on(services, {"--xlsx", "ranking.xlsx"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "evaluate: ranking.xlsx could not be written (Input/output error); it is left as it was\n"
              "evaluate: best.txt is new; not written, left as they were: ranking.xlsx\n");
    EXPECT_EQ(read_file("ranking.xlsx"), "old bytes");
    EXPECT_TRUE(testing_support::temporaries_left().empty());
    EXPECT_EQ(services.open_handles(), 0);
  }
  // Written, it replaces the old file whole: a zip archive.
  dos::faulty_services clean;
  EXPECT_EQ(evaluate_on(clean, {"--xlsx", "ranking.xlsx"}).code, 0);
  EXPECT_EQ(read_file("ranking.xlsx").substr(0, 2), "PK");
  EXPECT_TRUE(testing_support::temporaries_left().empty());
}

TEST_F(Spreadsheet, AReportNameMayNotBeAFileOfTheEvaluationOrAnotherReport) {
  const struct {
    const char* args;
    const char* error;
  } cases[] = {
      {"--xlsx best.txt",
       "evaluate: the report best.txt would be written over best.txt, a file of the evaluation\n"},
      {"--csv-excel wkn3.DBF",
       "evaluate: the report wkn3.DBF would be written over WKN3.dbf, a file of the evaluation\n"},
      {"--csv a.csv --csv-excel A.CSV", "evaluate: --csv and --csv-excel name the same file a.csv\n"},
      {"--xlsx r.xlsx --html R.xlsx", "evaluate: --html and --xlsx name the same file R.xlsx\n"},
  };
  for (const auto& c : cases) {
    const program_result r = evaluate(c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_EQ(r.err, c.error) << c.args;
    EXPECT_FALSE(file_exists("best.txt")) << c.args;
  }
}

}  // namespace
