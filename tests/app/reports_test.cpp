// The extra reports: the CSV table of every athlete and the printable
// HTML page, checked by a parser of their own format and, for the page,
// in a real headless browser.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/csv_report.h"
#include "app/html_report.h"
#include "tests/app/season_fixture.h"

namespace {

using app_testing::golden;
using app_testing::printable;
using app_testing::program_result;
using app_testing::split;
using evaluation::gender_section;
using evaluation::report_row;
using testing_support::file_exists;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::write_file;

using app_testing::csv_record;
using app_testing::parse_csv;

// A place line of best.txt taken apart: place, name, total.
struct place_line {
  // Read from the two characters in front of the full stop, so "01." gives 1.
  int place;
  // The 25 name columns behind the full stop, without their padding.
  std::string name;
  // Read from the last four characters of the line, whatever stands between it and the name.
  int total;
};

// Picks the place lines out by their shape alone and passes over headings and blank lines, so the
// result keeps the file's order across all groups and both genders.
std::vector<place_line> place_lines(const std::string& best) {
  std::vector<place_line> found;
  for (std::string line : split(best)) {
    // The total is counted back from the line's end, so a carriage return has to go first; it
    // would take up one of the four columns.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The length is tested first because the checks and cuts after it index into the line. The
    // cast matters for bytes above 127, which may be negative as plain char and are not valid
    // arguments of isdigit.
    if (line.size() < 30 || line[2] != '.' || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    found.push_back({std::stoi(line.substr(0, 2)), evaluation::trimmed(line.substr(3, 25)),
                     std::stoi(line.substr(line.size() - 4))});
  }
  return found;
}

// Athletes of a sorted file: runs of adjacent lines with equal name columns.
size_t athletes_in(const std::string& sorted) {
  // Only neighbouring lines are compared, so the count is right only for a file sorted by name; a
  // name that came back after another one would be counted twice.
  size_t count = 0;
  std::string previous;
  for (const std::string& line : split(sorted)) {
    if (line.size() < 25) continue;
    // The comparison adds 0 or 1. The first line always counts, because 25 characters never equal
    // the empty start value.
    count += line.substr(0, 25) != previous;
    previous = line.substr(0, 25);
  }
  return count;
}

// The tests use bare file names such as WKN4.dbf and best.txt, so they rely on the fixture's
// season standing in the current directory.
class Reports : public app_testing::SeasonDir {};

// Athletes of a sorted file born after a year (columns 62-65).
int born_after(const std::string& sorted, int year) {
  int count = 0;
  std::string previous;
  for (const std::string& line : split(sorted)) {
    // The year ends at column 65; a shorter line has none to read and is left out of the name
    // comparison too.
    if (line.size() < 65) continue;
    // Only the first line of a run decides, so an athlete with several results counts once. A
    // blank year reads as 0 and is never later than the season.
    if (line.substr(0, 25) != previous) count += std::atoi(line.substr(61, 4).c_str()) > year;
    previous = line.substr(0, 25);
  }
  return count;
}

// The sample is ranked for a season earlier than its own, so that some athletes are born after it.
// They cause a warning, not a failure: the exit code stays 0.
TEST_F(Reports, TheSeasonYearSetsTheGroupsAndEveryReportNamesIt) {
  const program_result r = evaluate("--season 1994 --html page.html --csv all.csv");
  ASSERT_EQ(r.code, 0) << r.err;
  // The expected number comes from the sorted files this run has just left behind, so it has to be
  // worked out after the evaluation.
  const int later = born_after(read_file("sorted.m"), 1994) + born_after(read_file("sorted.w"), 1994);
  ASSERT_GT(later, 0);
  // The whole of standard error is compared, so an additional message or another order of the
  // three lines fails the test.
  EXPECT_EQ(r.err, "evaluate: " + std::to_string(later) +
                       " athletes are born after the season year 1994 and ranked in the oldest group; "
                       "--season YEAR sets the season's year\n"
                       "evaluate: in short: warnings: " +
                       std::to_string(later) +
                       " athletes born after the season year\n"
                       "evaluate: best.txt is new\n");
  const std::string best = read_file("best.txt");
  // The oldest group begins 20 years before the season: 1994 - 20 = 1974. Athletes born in 1996
  // get no group of their own, as they are ranked in the oldest one.
  EXPECT_NE(best.find("\nJahrgang 1993"), std::string::npos);
  EXPECT_NE(best.find("\nJahrgang 1974 und älter"), std::string::npos);
  EXPECT_EQ(best.find("Jahrgang 1996"), std::string::npos);
  EXPECT_NE(read_file("page.html").find("Saison 1994"), std::string::npos);
  EXPECT_EQ(read_file("page.html").find("Saison 2001"), std::string::npos);
  // The season is the last column but one and the column behind it is empty here, hence the comma
  // before the line end.
  EXPECT_NE(read_file("all.csv").find(",1994,\r\n"), std::string::npos);
  EXPECT_EQ(read_file("all.csv").find(",2001,\r\n"), std::string::npos);

  // The option wins over the setting; the sample's own year warns of none.
  const program_result own = evaluate("--season 2001", "env EVALUATE_SEASON_YEAR=1990");
  // Had the 1990 from the environment counted, the ranking would not match the stored one, which
  // belongs to the season 2001.
  EXPECT_EQ(own.code, 0);
  EXPECT_EQ(own.err, "");
  EXPECT_EQ(read_file("best.txt"), golden("best.txt"));
  // A year that is not one stops the program before anything is touched.
  std::filesystem::remove("best.txt");
  // The runs above have written best.txt, so only after its removal does its absence show that
  // this run wrote nothing. The value begins with digits, so reading just the leading number would
  // have accepted it as 20.
  const program_result refused = evaluate("--season 20x1");
  EXPECT_EQ(refused.code, 2);
  EXPECT_FALSE(file_exists("best.txt"));
}

// A comma, a quote, a line feed or a carriage return brings quotes around the field, and quotes
// inside are doubled. A single quote thus becomes four: the opening one, the doubled one and the
// closing one.
TEST(CsvField, QuotesOnlyWhatNeedsIt) {
  const struct {
    std::string text, field;
    // clang-format off
  } cases[] = {
      {"plain", "plain"},           {"", ""},
      {"Müller", "Müller"},         {"Schroeder, Christian", "\"Schroeder, Christian\""},
      {"Kai \"Blitz\"", "\"Kai \"\"Blitz\"\"\""}, {"a\nb", "\"a\nb\""},
      {"a\rb", "\"a\rb\""},         {"\"", "\"\"\"\""},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(evaluation::csv_field(c.text), c.field) << printable(c.text);
}

TEST_F(Reports, TheCsvTableHoldsEveryAthleteInTheOrderOfBestTxt) {
  // One name with quotes and a code-page character.
  std::string four = app_testing::sample_competition(4);
  // Byte 0x94 is the DOS code page's ö, which the table must show in UTF-8. The escape ends before
  // the r because r is no hexadecimal digit.
  app_testing::put_name(four, 0, "Kai \"Blitz\", J\x94rg");
  write_file("WKN4.dbf", four);
  const program_result r = evaluate("--csv ranking.csv");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string text = read_file("ranking.csv");
  std::vector<csv_record> records;
  // The checks below index into the records, so a table that does not parse ends the test here.
  ASSERT_TRUE(parse_csv(text, records)) << printable(text.substr(0, 300));
  ASSERT_GT(records.size(), 1u);
  EXPECT_EQ(records[0],
            (csv_record{"Geschlecht", "Jahrgang", "Platz", "Name", "Geburtsjahr", "Verein", "Wettkampf 1",
                        "Punkte 1", "Wettkampf 2", "Punkte 2", "Wettkampf 3", "Punkte 3", "Wettkampf 4",
                        "Punkte 4", "Summe", "Saison", "Abweichende Angaben"}));
  std::vector<csv_record> men, women;
  for (size_t i = 1; i < records.size(); ++i) {
    // Columns 15 and 16 are read next, so a short record must stop the test first.
    ASSERT_EQ(records[i].size(), 17u) << i;
    EXPECT_EQ(records[i][15], "2001") << i;
    EXPECT_EQ(records[i][16], "") << "the sample's athletes keep their year and club: " << i;
    if (records[i][0] == "Männlich") {
      // Once a woman has been collected, a man's record is out of order.
      EXPECT_TRUE(women.empty()) << "men come first";
      men.push_back(records[i]);
    } else {
      ASSERT_EQ(records[i][0], "Weiblich") << i;
      women.push_back(records[i]);
    }
  }
  // Every athlete, not only the places shown.
  EXPECT_EQ(men.size(), athletes_in(read_file("sorted.m")));
  EXPECT_EQ(women.size(), athletes_in(read_file("sorted.w")));
  std::vector<place_line> shown;
  std::string group;
  int place = 0;
  for (const csv_record& row : records) {
    // The header is recognised by its address, which works because the loop variable refers to the
    // element itself.
    if (&row == &records[0]) continue;
    // Places start again when the group's label changes. The gender is not compared, so this
    // relies on the men's last group and the women's first having different labels.
    if (row[1] != group) place = 0;
    group = row[1];
    // Places run on without gaps or repeats, so equal totals do not share a place in the table.
    EXPECT_EQ(std::stoi(row[2]), ++place) << row[3];
    // The total is the sum of the counted results.
    int sum = 0;
    // The points stand in columns 7, 9, 11 and 13; the bound of 14 keeps the total out. Unused
    // result columns are empty and must be skipped, as stoi throws on an empty text.
    for (size_t k = 7; k < 15 - 1; k += 2)
      if (!row[k].empty()) sum += std::stoi(row[k]);
    EXPECT_EQ(std::stoi(row[14]), sum) << row[3];
    // Without a number on the command line best.txt lists five places a group, so only these rows
    // have a counterpart there.
    if (place <= 5) shown.push_back({place, row[3], sum});
  }
  // The shown places are best.txt's place lines, in its order.
  const std::vector<place_line> best = place_lines(read_file("best.txt"));
  // Both lists are indexed together below, so their lengths must agree first.
  ASSERT_EQ(shown.size(), best.size());
  for (size_t i = 0; i < best.size(); ++i) {
    EXPECT_EQ(shown[i].place, best[i].place) << i;
    EXPECT_EQ(shown[i].name, best[i].name) << i;
    EXPECT_EQ(shown[i].total, best[i].total) << i;
  }
  // The empty field behind the name is the year of birth: an athlete without one is placed in the
  // oldest group, which for 2001 is 2001 - 20 = 1981 and earlier.
  EXPECT_NE(text.find("\r\nMännlich,1981 und älter,4,\"Schwarz, Daniel\",,TSV Neustadt 1880,"),
            std::string::npos);
  EXPECT_NE(text.find(",\"Kai \"\"Blitz\"\", Jörg\","), std::string::npos);
}

TEST_F(Reports, TheCsvForSpreadsheetProgramsHasABomSemicolonsAndTheSameRecords) {
  std::string four = app_testing::sample_competition(4);
  // The semicolon is the separator of this table, so this name forces quotes here, while in the
  // plain table its comma does.
  app_testing::put_name(four, 0, "Kai; Blitz, J\x94rg");
  write_file("WKN4.dbf", four);
  const program_result r = evaluate("--csv all.csv --csv-excel excel.csv");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string text = read_file("excel.csv");
  // The three bytes are the UTF-8 byte order mark. They are cut off before parsing, or the first
  // column name would carry them and the comparison with the plain table would fail.
  ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(text.substr(3, 11), "Geschlecht;");
  std::vector<csv_record> excel, plain;
  ASSERT_TRUE(parse_csv(text.substr(3), excel, ';')) << printable(text.substr(0, 300));
  ASSERT_TRUE(parse_csv(read_file("all.csv"), plain));
  EXPECT_EQ(excel, plain);
  // Only the field that holds a semicolon is quoted; a comma needs none.
  EXPECT_NE(text.find(";\"Kai; Blitz, Jörg\";"), std::string::npos);
  EXPECT_NE(text.find(";Schwarz, Daniel;"), std::string::npos);
  // The first line feed must directly follow a carriage return.
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
}

// Each case has a path that fails for a different reason, and the program must say so with exit
// code 2 before it sorts or writes anything.
TEST_F(Reports, AReportPathThatCannotTakeAReportIsRefusedBeforeAnyRun) {
  std::filesystem::create_directory("taken");
  write_file("plain", "a file");
  // Opening a FIFO for writing normally waits for a reader, so the program has to look at the
  // file's type rather than simply try to open it.
  ASSERT_EQ(::mkfifo("pipe.xlsx", 0600), 0);
  const struct {
    const char* args;
    const char* error;
  } cases[] = {
      {"--html /nonexistent/x.html", "evaluate: --html /nonexistent/x.html: No such file or directory\n"},
      {"--csv taken", "evaluate: --csv taken: is a folder, not a regular file\n"},
      {"--csv-excel plain/x.csv", "evaluate: --csv-excel plain/x.csv: Not a directory\n"},
      {"--xlsx pipe.xlsx", "evaluate: --xlsx pipe.xlsx: is a FIFO, not a regular file\n"},
      {"--csv ok.csv --html missing/r.html", "evaluate: --html missing/r.html: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    const program_result r = evaluate(c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_EQ(r.err, c.error) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    // Nothing ran.
    EXPECT_FALSE(file_exists("S3.t")) << c.args;
    EXPECT_FALSE(file_exists("best.txt")) << c.args;
    // In the last case ok.csv is a usable path named ahead of the bad one; it must still not
    // appear, so all paths are checked before one is written.
    EXPECT_FALSE(file_exists("ok.csv")) << c.args;
  }
}

TEST(HtmlPage, TextsAreEscaped) {
  // The ampersand must not be escaped after the other characters, or the entities made for them
  // would be escaped again, as in "&amp;lt;".
  EXPECT_EQ(evaluation::html_escaped("A & B <c> \"d\" 'e'"), "A &amp; B &lt;c&gt; &quot;d&quot; &#39;e&#39;");
  EXPECT_EQ(evaluation::html_escaped("Müller"), "Müller");
}

TEST(HtmlPage, ShowsTheSeasonTheGendersAndTheListedPlacesOnly) {
  // Makes a row with two results, 90 + 80 = 170, and a club whose name needs escaping.
  const auto row = [](int group, const char* year, int place, bool shown, const char* name) {
    report_row r;
    r.group = group;
    r.group_year = year;
    r.place = place;
    r.shown = shown;
    r.name = name;
    r.year = "2000";
    r.club = "SC <Berg> & Tal";
    r.results = {{"04", 90}, {"08", 80}};
    r.total = 170;
    return r;
  };
  gender_section men;
  men.title = "Männlich";
  men.file_name = "SORTED.M";
  men.ranked = true;
  // The group number is the distance from the season: 2011 - 2000 = 11, with 20 for the oldest
  // group. The second athlete is ranked but not marked as shown, so the page must leave the name
  // out.
  men.rows = {row(11, "2000", 1, true, "Erster, Ernst"), row(11, "2000", 2, false, "Zweiter, Zeno"),
              row(20, "1991 und älter", 1, true, "Alt, Anton")};
  gender_section women;
  women.title = "Weiblich";
  // The women are not marked as ranked and have no rows; the page then names this file in a notice
  // in place of a table.
  women.file_name = "SORTED.W";
  const std::string page = evaluation::html_page(2011, {men, women});
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n", 0), 0u);
  EXPECT_NE(page.find("Saison 2011"), std::string::npos);
  const size_t male = page.find("<h2>Männlich</h2>");
  const size_t female = page.find("<h2>Weiblich</h2>");
  ASSERT_NE(male, std::string::npos);
  ASSERT_NE(female, std::string::npos);
  EXPECT_LT(male, female);
  const size_t first = page.find("Erster, Ernst");
  const size_t oldest = page.find("<h3>Jahrgang 1991 und älter</h3>");
  EXPECT_LT(page.find("<h3>Jahrgang 2000</h3>"), first);
  EXPECT_LT(first, oldest);
  EXPECT_LT(oldest, page.find("Alt, Anton"));
  EXPECT_EQ(page.find("Zweiter"), std::string::npos);
  EXPECT_NE(page.find("SC &lt;Berg&gt; &amp; Tal"), std::string::npos);
  // A row has room for four results. The two missing ones leave four empty cells, which keep the
  // total in its own column.
  EXPECT_NE(page.find("<td>04</td><td class=\"number\">90</td><td>08</td><td class=\"number\">80</td>"
                      "<td></td><td></td><td></td><td></td><td class=\"total\">170</td>"),
            std::string::npos);
  EXPECT_NE(page.find("Keine Wertung: SORTED.W"), std::string::npos);
  EXPECT_LT(female, page.find("Keine Wertung"));
  // Self-contained: nothing is fetched from anywhere.
  for (const char* outside : {"<script", "<link", "src=", "url(", "http", "@import"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
}

// The browser, found in the absolute entries of PATH.
std::string browser() {
  // PATH may be unset; the empty list then finds no browser and the calling test is skipped.
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "";
  // The first name is looked for in the whole of PATH before the second one is tried.
  for (const char* name : {"chromium", "chromium-browser"}) {
    size_t start = 0;
    while (start < dirs.size()) {
      const size_t colon = dirs.find(':', start);
      const std::string dir = dirs.substr(start, colon == std::string::npos ? colon : colon - start);
      if (!dir.empty() && dir[0] == '/' && ::access((dir + "/" + name).c_str(), X_OK) == 0)
        return dir + "/" + name;
      // Without this stop, npos + 1 would wrap round to 0 and the search would begin again without
      // end.
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  return "";
}

TEST_F(Reports, ThePagePrintsInAHeadlessBrowserWithTheAthletesOfBestTxt) {
  const std::string chromium = browser();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
  std::string seven = app_testing::sample_competition(7);
  // Octal escapes for the DOS code page's ü and Ä, which must come out of the printed page as
  // "Grün, Änne".
  app_testing::put_name(seven, 0, "Gr\201n, \216nne");
  write_file("WKN7.dbf", seven);
  // Up to 99 places a group are listed, so the page becomes long enough to break over several
  // sheets.
  const program_result r = evaluate("--html page.html 99");
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_TRUE(file_exists("page.html"));

  // The file address and the output path given to the browser are built as absolute paths from
  // this folder.
  const std::string here = std::filesystem::current_path().string();
  // The time limit turns a hanging browser into a failed command. The browser's own header and
  // footer are switched off because the page prints its own, and the profile stays in the test's
  // folder.
  std::string command = "timeout 120 " + chromium +
                        " --headless --disable-gpu --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --no-pdf-header-footer"
                        " --user-data-dir=" +
                        here + "/profile --print-to-pdf=" + here + "/page.pdf";
  // Chromium refuses to start as root while its sandbox is on.
  if (::geteuid() == 0) command += " --no-sandbox";
  command += " file://" + here + "/page.html >browser.log 2>&1";
  int code = -1;
  run_command(command, &code);
  ASSERT_EQ(code, 0) << "the browser failed; see browser.log";
  ASSERT_TRUE(file_exists("page.pdf"));
  run_command("pdftotext -layout page.pdf page.txt 2>/dev/null", &code);
  ASSERT_EQ(code, 0) << "pdftotext failed (apt-get install poppler-utils)";
  const std::string text = read_file("page.txt");

  EXPECT_NE(text.find("Saison 2001"), std::string::npos);
  const size_t women = text.find("Weiblich");
  EXPECT_LT(text.find("Männlich"), women);
  EXPECT_NE(women, std::string::npos);
  // Every athlete of best.txt, in its order, once each.
  size_t at = 0;
  size_t found = 0;
  const std::vector<place_line> best = place_lines(read_file("best.txt"));
  for (const place_line& line : best) {
    // Each search begins behind the previous hit, which checks the order as well. After a miss the
    // position stays, so the remaining names can still be found.
    const size_t next = text.find(line.name, at);
    EXPECT_NE(next, std::string::npos) << line.name << " is missing or out of order";
    if (next == std::string::npos) continue;
    at = next + line.name.size();
    ++found;
  }
  EXPECT_EQ(found, best.size());
  // Keeps the loop above from passing on an almost empty best.txt.
  EXPECT_GT(found, 60u);
  EXPECT_NE(text.find("Grün, Änne"), std::string::npos);

  // Every printed page is headed with its gender, the season and its
  // number, and shows the last column.
  std::vector<std::string> pages;
  // pdftotext ends each page with a form feed, so the text is cut there.
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\f', start);
    pages.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // A blank remainder behind the last form feed is no page and would spoil the "von" count checked
  // below.
  if (!pages.empty() && pages.back().find_first_not_of(" \n") == std::string::npos) pages.pop_back();
  ASSERT_GT(pages.size(), 2u);
  bool women_yet = false;
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const std::string& page = pages[p];
    const bool men = page.find("Männlich") != std::string::npos;
    const bool female = page.find("Weiblich") != std::string::npos;
    // Exactly one gender may be named on a page; both or neither is an error.
    EXPECT_NE(men, female) << page.substr(0, 200);
    if (female) women_yet = true;
    EXPECT_FALSE(men && women_yet) << "men come first";
    EXPECT_NE(page.find("Saison 2001"), std::string::npos);
    EXPECT_NE(page.find("Summe"), std::string::npos);
    EXPECT_NE(page.find("Seite " + std::to_string(p + 1) + " von " + std::to_string(pages.size())),
              std::string::npos);
  }
  // No word reaches past the printable width of its page.
  run_command("pdftotext -bbox page.pdf page.bbox.html 2>/dev/null", &code);
  ASSERT_EQ(code, 0);
  const std::string boxes = read_file("page.bbox.html");
  double width = 0;
  size_t words = 0;
  for (size_t tag = 0; (tag = boxes.find('<', tag)) != std::string::npos; ++tag) {
    if (boxes.compare(tag, 12, "<page width=") == 0) {
      // Skips the 12 characters compared and the opening quote; stod stops at the closing one. The
      // width holds for the words that follow until the next page tag.
      width = std::stod(boxes.substr(tag + 13));
    } else if (boxes.compare(tag, 6, "<word ") == 0) {
      const size_t x = boxes.find("xMax=\"", tag);
      ASSERT_NE(x, std::string::npos);
      const double right = std::stod(boxes.substr(x + 6));
      const size_t word = boxes.find('>', tag) + 1;
      // Leaves at least 20 points free at the right edge; the word itself is cut out for the
      // message.
      EXPECT_LE(right, width - 20) << boxes.substr(word, boxes.find('<', word) - word);
      ++words;
    }
  }
  // An upright A4 page is only about 595 points wide and would fail here.
  EXPECT_GT(width, 800);  // A4 landscape: 842 points
  // Makes sure that the width check has really seen words.
  EXPECT_GT(words, 500u);
}

TEST(HtmlPage, ThePrintedPagesHoldAFixedNumberOfLinesAndNameTheirGroup) {
  gender_section men;
  men.title = "Männlich";
  men.ranked = true;
  // 30 athletes in 1993, 25 in the oldest group.
  for (int i = 0; i < 55; ++i) {
    report_row r;
    // Again the distance from the season: 2001 - 1993 = 8, and 20 for the oldest group.
    r.group = i < 30 ? 8 : 20;
    r.group_year = i < 30 ? "1993" : "1981 und älter";
    // Places start again in the second group: i = 30 gives 1 and i = 54 gives 25.
    r.place = i < 30 ? i + 1 : i - 29;
    r.shown = true;
    r.name = "Athlet " + std::to_string(i);
    r.total = 100;
    men.rows.push_back(r);
  }
  gender_section women;
  women.title = "Weiblich";
  women.file_name = "SORTED.W";
  // The 57 lines are 55 athletes and two group headings. A page of 26 lines takes a heading and at
  // most 25 athletes, so the 30 of 1993 must run on to the second page.
  const std::string page = evaluation::html_page(2001, {men, women});
  // 57 lines of 26 a page: three pages of men (the second one heads its
  // group again), one of women.
  std::vector<std::string> printed;
  // Moving one character on after each hit lets the next search find the following section instead
  // of the same one.
  for (size_t at = 0; (at = page.find("<section class=\"page\">", at)) != std::string::npos; ++at) {
    const size_t end = page.find("</section>", at);
    printed.push_back(page.substr(at, end - at));
  }
  // Pages are picked by number below, so a different count must end the test.
  ASSERT_EQ(printed.size(), 4u);
  for (size_t p = 0; p < printed.size(); ++p) {
    SCOPED_TRACE(p);
    EXPECT_NE(printed[p].find("Seite " + std::to_string(p + 1) + " von 4"), std::string::npos);
    EXPECT_NE(printed[p].find(p < 3 ? "<h2>Männlich</h2>" : "<h2>Weiblich</h2>"), std::string::npos);
    size_t lines = 0;
    for (size_t at = 0; (at = printed[p].find("<tr", at)) != std::string::npos; ++at) ++lines;
    EXPECT_LE(lines, static_cast<size_t>(evaluation::kLinesPerPage) + 1);  // and the column names
    // A page never ends with a group's heading.
    const size_t last_row = printed[p].rfind("<tr");
    if (p < 3) {
      ASSERT_NE(last_row, std::string::npos);
      EXPECT_NE(printed[p].compare(last_row, 16, "<tr class=\"group\""), 0);
    }
  }
  EXPECT_NE(printed[1].find("<h3>Jahrgang 1993 (Fortsetzung)</h3>"), std::string::npos);
  EXPECT_NE(printed[3].find("Keine Wertung: SORTED.W"), std::string::npos);
  // Every athlete once.
  for (int i = 0; i < 55; ++i) {
    // The closing tag belongs to the search text: without it "Athlet 1" would also be found in
    // "Athlet 10".
    const std::string name = "<td>Athlet " + std::to_string(i) + "</td>";
    EXPECT_NE(page.find(name), std::string::npos) << name;
    // The first and the last hit are the same place only if the name occurs once.
    EXPECT_EQ(page.find(name), page.rfind(name)) << name;
  }
}

}  // namespace
