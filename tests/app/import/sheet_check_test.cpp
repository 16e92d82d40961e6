// The check of a sheet: the competition its name stands for, the columns
// found by their headers, the starts taken (texts in code page 850), and
// every refused cell named by row and column.
#include "app/import/sheet_check.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using evaluation::import::cell;
using evaluation::import::cell_kind;
using evaluation::import::check_sheet;
using evaluation::import::checked_sheet;
using evaluation::import::competition_of_name;
using evaluation::import::sheet;
using evaluation::import::sheet_row;

// A sheet from rows of texts ("" leaves the cell out); a cell written
// "#n:1993" is a number cell, "#d:..." a date, "#o:..." an error value.
sheet make_sheet(const std::vector<std::vector<std::string>>& rows) {
  sheet s;
  s.name = "WKN3";
  uint32_t number = 0;
  for (const auto& texts : rows) {
    sheet_row row;
    // The number goes up before the row is known to hold a cell, so a row left out further down
    // still uses up its number and later rows keep their place in the list.
    row.number = ++number;
    for (size_t c = 0; c < texts.size(); ++c) {
      // The column is taken from the position in the list, so a skipped text leaves a gap: {"",
      // "Eva", "", "", "", "0"} becomes two cells, in columns 2 and 6.
      if (texts[c].empty()) continue;
      cell one{static_cast<uint32_t>(c + 1), cell_kind::text, texts[c]};
      if (texts[c].rfind("#n:", 0) == 0) one = {one.column, cell_kind::number, texts[c].substr(3)};
      if (texts[c].rfind("#d:", 0) == 0) one = {one.column, cell_kind::date, texts[c].substr(3)};
      if (texts[c].rfind("#o:", 0) == 0) one = {one.column, cell_kind::other, texts[c].substr(3)};
      row.cells.push_back(one);
    }
    if (!row.cells.empty()) s.rows.push_back(row);
  }
  return s;
}

// The order fixes the column letters in the expected messages: Name is A, Jahrgang B, and so on up
// to Wertung in F.
const std::vector<std::string> kHeader = {"Name", "Jahrgang", "Verein", "Ort", "Punkte", "Wertung"};

TEST(SheetName, NamesItsCompetition) {
  // A competition of 0 means that the name stands for none. The number may stand alone or follow a
  // known word, but must end the name: "3a" and "Wettkampf 3 neu" give 0, and so does the
  // three-digit "123".
  const struct {
    const char* name;
    int competition;
  } cases[] = {{"3", 3},    {"WKN3", 3},           {"wkn 22", 22}, {"Wettkampf 3", 3}, {" Wettkampf-17 ", 17},
               {"WK.4", 4}, {"Tabelle1", 0},       {"WKN", 0},     {"3a", 0},          {"123", 0},
               {"", 0},     {"Wettkampf 3 neu", 0}};
  for (const auto& c : cases) EXPECT_EQ(competition_of_name(c.name), c.competition) << '"' << c.name << '"';
}

TEST(SheetCheck, TakesTheStartsInCodePage850) {
  // An unknown first column shifts the others by one, and the headers vary in case and trailing
  // space, so the columns can be found neither by position nor by an exact comparison.
  const checked_sheet checked = check_sheet(
      make_sheet({{"Bemerkung", "NAME", "Geburtsjahr", "verein ", "ORT", "Punkte"},
                  {"egal", "  M\xC3\xBCller, J\xC3\xBCrgen ", "#n:1993", "TSV", "K\xC3\xB6ln", "#n:45.0"},
                  {"nur hier", "", "", "", "", ""},
                  {"", "Eva", "", "", "", "0"},
                  {"", "#n:1860", "1994", "#n:1860", "", "#n:1.2E2"}}));
  // Stops the test here on a refusal, and the size check below does the same, because the indexing
  // that follows would read past the end of a shorter list.
  ASSERT_TRUE(checked.accepted()) << checked.refusal << (checked.problems.empty() ? "" : checked.problems[0]);
  ASSERT_EQ(checked.starts.size(), 3u);  // the row with only an ignored column is skipped
  // In UTF-8 the u umlaut is the two bytes C3 BC, in code page 850 the single byte 81. The blanks
  // around the name are gone as well.
  EXPECT_EQ(checked.starts[0].name, "M\x81ller, J\x81rgen");
  EXPECT_EQ(checked.starts[0].year, 1993);
  EXPECT_EQ(checked.starts[0].club, "TSV");
  EXPECT_EQ(checked.starts[0].place, "K\x94ln");
  EXPECT_EQ(checked.starts[0].points, 45);
  EXPECT_EQ(checked.starts[1].year, -1);  // an empty year stays empty
  // A text cell "0" counts as zero points, which is a valid result and differs from an empty
  // points cell.
  EXPECT_EQ(checked.starts[1].points, 0);
  // A number cell in the name column is taken as its digits, so a name or club like 1860 passes
  // whichever kind the cell has.
  EXPECT_EQ(checked.starts[2].name, "1860");
  EXPECT_EQ(checked.starts[2].points, 120);
}

TEST(SheetCheck, RefusesTheSheetForItsColumns) {
  // Each of these faults lies in the header, so the whole sheet is refused with one message. In
  // the last case both headers stand for JAHRGANG, and neither column is preferred.
  const struct {
    std::vector<std::vector<std::string>> rows;
    const char* refusal;
  } cases[] = {
      {{}, "the sheet is empty (it needs a header row with the columns Name, Jahrgang, Verein, Punkte)"},
      {{{"Name", "Jahrgang", "Verein", "Ort"}, {"Anna", "1993", "TSV", "K"}},
       "no column Punkte (PUNKTE) in the header row 1"},
      {{{"Name", "Verein", "Punkte"}}, "no column Jahrgang or Geburtsjahr (JAHRGANG) in the header row 1"},
      {{{"Name", "Jahrgang", "Geburtsjahr", "Verein", "Punkte"}},
       "two columns for JAHRGANG: B (Jahrgang) and C (Geburtsjahr)"},
  };
  for (const auto& c : cases) EXPECT_EQ(check_sheet(make_sheet(c.rows)).refusal, c.refusal);
}

TEST(SheetCheck, NamesEveryRefusedCell) {
  // One character more than the 25 a name may have, so the limit itself is tested.
  const std::string long_name(26, 'x');
  const checked_sheet checked = check_sheet(make_sheet({
      kHeader,
      {long_name, "1993", "TSV", "", "45"},
      {"Anna", "19x5", "TSV", "", "45"},
      {"Anna", "#d:1993-05-01", "TSV", "", "45"},
      {"Anna", "1993", "TSV", "", "1000"},
      {"Anna", "#n:1993.5", "TSV", "", "#o:#N/A"},
      {"Anna", "1993", "TSV \xE2\x82\xAC", "", "45"},
      {"Anna\nBerta", "1993", "TSV", "", "45"},
      {"", "1993", "TSV", "", ""},
      {"Anna", "1993", "TSV", "Ort", "45", "NN"},
      {"Eva", "1993", "TSV", "", "45"},
  }));
  EXPECT_EQ(checked.refusal, "");
  // The list runs by row and then by column, and one bad cell does not hide another in its row:
  // rows 6 and 9 give two messages each.
  EXPECT_EQ(checked.problems,
            (std::vector<std::string>{
                "row 2, column A (Name): \"xxxxxxxxxxxxxxxxxxxxxxxxxx\" is longer than 25 characters (26)",
                "row 3, column B (Jahrgang): \"19x5\" is not a whole number",
                "row 4, column B (Jahrgang): a date or time, not a number",
                "row 5, column E (Punkte): 1000 is not from 0 to 999",
                "row 6, column B (Jahrgang): 1993.5 is not a whole number",
                "row 6, column E (Punkte): \"#N/A\" is not a number",
                "row 7, column C (Verein): \"TSV \xE2\x82\xAC\" holds a character that code page 850 has not",
                "row 8, column A (Name): \"Anna\nBerta\" holds a line break or a control character",
                "row 9, column A (Name): no name",
                "row 9, column E (Punkte): no points",
                "row 10, column F (Wertung): \"NN\" is longer than 1 character (2)",
            }));
  EXPECT_EQ(checked.problem_count, checked.problems.size());
  ASSERT_EQ(checked.starts.size(), 1u);  // only the row without a refused cell
  EXPECT_EQ(checked.starts[0].name, "Eva");
  // One start was taken and the refusal is empty, yet the sheet is not accepted: a single refused
  // cell is enough for that.
  EXPECT_FALSE(checked.accepted());
}

TEST(SheetCheck, ListsTwentyCellsAndCountsTheRest) {
  std::vector<std::vector<std::string>> rows = {kHeader};
  // One bad cell per row, in rows 2 to 31, since the header is row 1.
  for (int i = 0; i < 30; ++i) rows.push_back({"Anna", "19x5", "TSV", "", "45"});
  const checked_sheet checked = check_sheet(make_sheet(rows));
  EXPECT_EQ(checked.problems.size(), 20u);
  EXPECT_EQ(checked.problem_count, 30u);
  // The first twenty are kept, not the last: they come from rows 2 to 21.
  EXPECT_EQ(checked.problems.back(), "row 21, column B (Jahrgang): \"19x5\" is not a whole number");
}

}  // namespace
