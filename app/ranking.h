// The ranking of one gender from its sorted result file.
//
// A ranking pass reads the 80-column lines of a sorted file (name in
// columns 1-25, second name field 27-51, competition label 55-58, year of
// birth 62-65, points 68-71; see result_line.h) and gathers adjacent lines whose 25 name
// columns are equal into one athlete_entry: the first line and at most
// three more are counted, their points summed and their labels appended;
// further lines of the same athlete are ignored. The name columns alone
// tell athletes apart, so a year typed differently in one competition
// keeps the athlete whole; when the gathered lines differ in year of
// birth or club (namesakes, or a typing error), where each line came from
// is kept in table.mixed, and the pass names the athlete on standard
// error and the tables mark the row. Lines are taken in the
// order of the file: the sort runs before put an athlete's lines next to
// one another, best first, so no points are compared here. The athletes
// are then ordered by year group (youngest first) and total (highest
// first), stably; per group, the first places_per_group of them go to the
// screen and to the report file.
//
// The entries keep the bytes of the file; the report converts names,
// clubs and labels to UTF-8 in the code page of the athlete's first
// competition and fits them to their columns counted in characters.
//
// Every line of the file is read, however many there are, so no athlete
// and no result is cut off at a line count.
//
// Invariants: athlete_table[0..athlete_count] are the athletes of the
// current file in the order of their first lines (before the sort); the
// table grows past its first 700 entries, so no athlete is dropped; a line
// is at most kLineCapacity characters and every column read lies inside
// the zeroed line buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/evaluation.h"
#include "app/result_line.h"

namespace evaluation {

constexpr size_t kLineCapacity = 250;
constexpr size_t kInitialAthletes = 700;
constexpr int kOldestGroup = 20;
constexpr int kCountedResults = 4;

struct athlete_entry {
  char name[result_line::kName.width + 1];
  char second_name[result_line::kClub.width + 1];
  char first_label[6];
  char year_text[result_line::kYear.width + 1];  // the year's columns of the first line as they stand
  int16_t birth_year;
  int16_t year_group;
  int16_t last_points;
  // Up to four 4-column values: held in 32 bits so that a sum above 32767
  // stays the true sum.
  int32_t total_points;
  char labels[18];
  // The counted lines one by one: their labels and points.
  int16_t result_count;
  char result_labels[kCountedResults][result_line::kLabel.width + 1];
  int16_t result_points[kCountedResults];
  // 0, or one more than the index in ranking_table::mixed of this
  // athlete's lines when they differ in year of birth or club.
  int32_t mixed_lines;
};

// Where a line gathered into an athlete came from, with the columns that
// should agree among an athlete's lines.
struct line_origin {
  int competition = 0;                           // from the line's label; 0 when it holds none
  int16_t birth_year = 0;                        // columns 62-65 read as a number
  char club[result_line::kClub.width + 1] = {};  // the club's columns
};

// The lines of one athlete that differ in year of birth or club: all of
// them, in the order of the file. Namesakes (two people of one name in
// one year group) show up this way, and so does a year or club typed
// differently in one competition.
struct mixed_athlete {
  char name[result_line::kName.width + 1] = {};  // the name's columns
  std::vector<line_origin> lines;
};

struct ranking_table {
  std::vector<athlete_entry> athlete_table;
  int athlete_count = -1;   // index of the last used entry; -1 empty
  int results_counted = 0;  // lines counted for the current athlete besides its first
  long lines_read = 0;
  // Every line gathered so far into the athlete at athlete_count.
  std::vector<line_origin> current_lines;
  // The athletes whose lines differ, in the order of the file.
  std::vector<mixed_athlete> mixed;
};

// The group of a year of birth: the age season_year - birth_year when it
// lies in 1..20, else 20.
int16_t year_group_of(int birth_year, int season_year);

// Negative when a comes before b: ascending group, then descending total.
int compare_athletes(const athlete_entry& a, const athlete_entry& b);

// The year of birth as a place line shows it behind "Jg.": years from 2000
// on as their last two digits, earlier ones as the year minus 1900, and a
// year that reads as 0 (blanks, "   0", no digits) as two blanks.
std::string year_of_birth_columns(const athlete_entry& entry);

// The competition number in an athlete's first label ("04  " is 4); 0
// when the label holds none.
int competition_of(const athlete_entry& entry);

// The text behind "Jahrgang " in the heading of a group: the year, with
// " und älter" for the oldest group.
std::string group_year_text(int group, int season_year);

// Reads the sorted file into table (emptied first). False, with
// "Cannot open <name> file" on the screen, when the file does not open.
bool read_sorted_file(evaluation_run& run, const char* file_name, ranking_table& table);

// Adds one line (a NUL-terminated text; at most kLineCapacity characters
// are looked at) to table.
void add_line(ranking_table& table, const char* line, int season_year);

// Orders entries 0..athlete_count with compare_athletes, keeping the file
// order of equal athletes.
void sort_athletes(ranking_table& table);

// The values of one column among an athlete's lines, each with the
// competitions of the lines that hold it, in the order of their first
// line: {"2014", {3, 7}}, {"2017", {9}}. Years are their values in
// decimal ("" for a year of 0); clubs in UTF-8 (each in its competition's
// code page) without surrounding blanks.
struct differing_value {
  std::string text;
  std::vector<int> competitions;
};
std::vector<differing_value> differing_years(const mixed_athlete& athlete);
std::vector<differing_value> differing_clubs(evaluation_run& run, const mixed_athlete& athlete);

// One message per athlete of the table whose lines differ in year of
// birth or club, naming the athlete, the values and their competitions,
// and an entry in the closing summary when there is any.
void report_mixed_lines(evaluation_run& run, const char* file_name, const ranking_table& table);

// The report of a sorted table: form feed and "\n\n" to the file, then per
// group a heading and up to places_per_group place lines to both, then
// "\n\n" to the file.
void write_report(evaluation_run& run, const ranking_table& table);

// One pass over a sorted file: read, titles on the screen, sort, report,
// then the messages on athletes whose lines differ.
// False when the file does not open (after its message); table then holds
// no athlete.
bool ranking_pass(evaluation_run& run, const char* file_name, ranking_table& table);
void ranking_pass(evaluation_run& run, const char* file_name);

}  // namespace evaluation
