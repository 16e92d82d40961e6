// The ranking of one gender from its sorted result file.
//
// A ranking pass reads the 80-column lines of a sorted file (name in
// columns 1-25, second name field 27-51, competition label 55-58, year of
// birth 62-65, points 68-71) and gathers adjacent lines whose 25 name
// columns are equal into one athlete_entry: the first line and at most
// three more are counted, their points summed and their labels appended;
// further lines of the same athlete are ignored. Lines are taken in the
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

namespace evaluation {

constexpr size_t kLineCapacity = 250;
constexpr long kMaxLines = 5000;
constexpr size_t kInitialAthletes = 700;
constexpr int kOldestGroup = 20;
constexpr int kCountedResults = 4;

struct athlete_entry {
  char name[26];
  char second_name[26];
  char first_label[6];
  char year_text[5];  // columns 62-65 of the first line as they stand
  int16_t birth_year;
  int16_t year_group;
  int16_t last_points;
  // Up to four 4-column values: held in 32 bits so that a sum above 32767
  // stays the true sum.
  int32_t total_points;
  char labels[18];
  // The counted lines one by one: their labels and points.
  int16_t result_count;
  char result_labels[kCountedResults][5];
  int16_t result_points[kCountedResults];
};

struct ranking_table {
  std::vector<athlete_entry> athlete_table;
  int athlete_count = -1;   // index of the last used entry; -1 empty
  int results_counted = 0;  // lines counted for the current athlete besides its first
  long lines_read = 0;
  long lines_unread = 0;  // complete lines behind the 5,000th
};

// The group of a year of birth: the age season_year - birth_year when it
// lies in 1..20, else 20.
int16_t year_group_of(int birth_year, int season_year);

// Negative when a comes before b: ascending group, then descending total.
int compare_athletes(const athlete_entry& a, const athlete_entry& b);

// The year of birth as a place line shows it behind "Jg.": years from 2000
// on as their last two digits, earlier ones as the year minus 1900, and a
// year field that holds nothing but blanks as two blanks.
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

// The report of a sorted table: form feed and "\n\n" to the file, then per
// group a heading and up to places_per_group place lines to both, then
// "\n\n" to the file.
void write_report(evaluation_run& run, const ranking_table& table);

// One pass over a sorted file: read, titles on the screen, sort, report.
// False when the file does not open (after its message); table then holds
// no athlete.
bool ranking_pass(evaluation_run& run, const char* file_name, ranking_table& table);
void ranking_pass(evaluation_run& run, const char* file_name);

// Starts best.txt and runs the passes on SORTED.M, then SORTED.W, for
// the genders of the season (see evaluation_run); a gender whose sorted
// file is not current is not ranked. best.txt takes the new ranking only
// when every gender of the season was ranked from sorted files read
// whole; otherwise it keeps what it held, the screen alone shows what was
// ranked, and the last line on standard error says that best.txt is the
// old one. Then the reports (report_stage.h), which follow best.txt.
// Every file appears whole or not at all (see text_writer).
void ranking_stage(evaluation_run& run);

}  // namespace evaluation
