// The rows of the HTML page and the CSV table: every athlete of a sorted
// ranking table in the order of best.txt, with its place in its year
// group and its texts in UTF-8.
//
// A row is "shown" when best.txt lists it, i.e. when its place is within
// places_per_group. Names, years and clubs have their surrounding blanks
// removed; the counted results keep their order (the order of the sorted
// file, which the first label and the labels of best.txt also follow).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/evaluation.h"
#include "app/ranking.h"

namespace evaluation {

struct counted_result {
  std::string competition;  // the label's digits, "04"
  int points = 0;
};

struct report_row {
  int group = 0;
  std::string group_year;  // "1993", "1981 und älter"
  int place = 0;           // 1, 2, ... within the group
  bool shown = false;
  std::string name;
  std::string year;  // the year of birth as it stands in the file; empty when it reads as 0
  std::string club;
  std::vector<counted_result> results;
  int32_t total = 0;
  // Empty, or how the lines gathered into this athlete differ in year of
  // birth or club: "Geburtsjahr 2014 (Wk. 03, 07) oder 2017 (Wk. 09)".
  std::string differing;
};

// One gender's part of the reports.
struct gender_section {
  std::string title;      // "Männlich", "Weiblich"
  std::string file_name;  // the sorted file, "SORTED.M"
  bool ranked = false;    // the sorted file was read
  std::vector<report_row> rows;
};

// What every report is made from: the sections of the genders ranked,
// in their order, and the season's year.
struct ranking_report {
  int season_year = 0;
  std::vector<gender_section> sections;
};

// The text of report_row::differing for an athlete's lines.
std::string differing_text(evaluation_run& run, const mixed_athlete& athlete);

// The rows of a sorted table.
std::vector<report_row> report_rows(evaluation_run& run, const ranking_table& table);

// The athletes of a sorted table born after the season year (a year the
// ranking puts into the oldest group).
int athletes_born_after(const ranking_table& table, int season_year);

// A text without the blanks (and tabs) at its ends.
std::string trimmed(const std::string& text);

}  // namespace evaluation
