// From a sheet of cells to the starts of one competition, every cell
// checked before anything is written.
//
// The sheet's name says its competition: "3", "WKN3", "WK 3" or
// "Wettkampf 3" (letter case, blanks, a dot or a hyphen after the word
// do not matter). The first row that holds anything is the header; its
// cells name the columns, compared without regard to letter case or
// surrounding blanks:
//
//   NAME      Name                  C 25  needed
//   JAHRGANG  Jahrgang, Geburtsjahr N 4   needed (a cell may be empty)
//   VEREIN    Verein                C 25  needed (a cell may be empty)
//   ORT       Ort                   C 18  may be left out
//   PUNKTE    Punkte                N 3   needed
//   WERTUNG   Wertung               C 1   may be left out
//
// Other columns are ignored. A row whose cells in these columns are all
// empty is skipped; any other row is a start: its name must not be empty
// and its points must be given. Texts lose surrounding blanks and must
// fit their field in code page 850, with no line break or other control
// character. A year is a whole number 0 to 9999 and points 0 to 999,
// given as a number or as a text of digits; a date, a truth value or an
// error value is refused wherever a column is read.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/import/sheet.h"

namespace evaluation::import {

// The competition a sheet (or CSV file, without ".csv") is named for, 1
// to 99; 0 when the name names none.
int competition_of_name(const std::string& name);

// One start as it goes into the competition file: texts in code page 850.
struct start_entry {
  std::string name;
  std::string club;
  std::string place;
  std::string rating;
  long year = -1;  // -1: empty
  long points = 0;
};

struct checked_sheet {
  std::string refusal;                // why the sheet as a whole is refused; empty if it is not
  std::vector<std::string> problems;  // the first refused cells ("row 7, column B (Name): ...")
  size_t problem_count = 0;           // all refused cells
  std::vector<start_entry> starts;
  bool accepted() const { return refusal.empty() && problem_count == 0; }
};

// Cells listed one by one at most; the rest are counted.
constexpr size_t kListedProblems = 20;

checked_sheet check_sheet(const sheet& s);

}  // namespace evaluation::import
