/*
 * Turns a file of result lines into a ranking by year of birth, written to the screen and, when
 * one is open, to the report file. The pass reads the lines into a ranking_table, where
 * neighbouring lines with the same name become one athlete, then sorts the athletes, prints them
 * group by group and finally reports athletes whose lines disagree. Reading must come first
 * because it resets the table, and sorting must precede printing because a new heading is written
 * wherever the group changes. The table's athlete_count is the index of the last athlete, with -1
 * for none, and this shared convention runs through reading, sorting and printing.
 */
#include "app/ranking.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/decimal.h"
#include "app/result_line.h"
#include "app/text_file.h"

namespace evaluation {

namespace {

// The columns of a sorted line that the ranking reads.
constexpr size_t kNameColumn = result_line::kName.first, kNameWidth = result_line::kName.width;
constexpr size_t kSecondNameColumn = result_line::kClub.first, kSecondNameWidth = result_line::kClub.width;
constexpr size_t kLabelColumn = result_line::kLabel.first, kLabelWidth = result_line::kLabel.width;
constexpr size_t kYearColumn = result_line::kYear.first, kYearWidth = result_line::kYear.width;
constexpr size_t kPointsColumn = result_line::kPoints.first;
static_assert(result_line::kYear.width == 4 && result_line::kPoints.width == 4,
              "column_value reads four columns");
// With the first line this makes four counted results per athlete. Further lines of the same name
// add no points.
constexpr int kCountedAfterFirst = 3;
constexpr size_t kLabelsWidth = 16;

// Copies at most width characters of a column range, stopping at a NUL,
// and NUL-terminates the copy.
template <size_t N>
void copy_columns(char (&target)[N], const char* line, size_t first, size_t width) {
  // first is a column number starting at 1, hence line[first - 1 + i]. The bound i + 1 < N keeps
  // the last byte for the NUL, so a field too wide for the target is cut.
  static_assert(N > 0);
  size_t i = 0;
  for (; i < width && i + 1 < N && line[first - 1 + i] != '\0'; ++i) target[i] = line[first - 1 + i];
  std::memset(target + i, 0, N - i);
}

// The target must already hold a terminated string. Characters that no longer fit are dropped and
// the result stays terminated.
template <size_t N>
void append_columns(char (&target)[N], const char* line, size_t first, size_t width) {
  size_t end = std::strlen(target);
  for (size_t i = 0; i < width && end + 1 < N && line[first - 1 + i] != '\0'; ++i)
    target[end++] = line[first - 1 + i];
  target[end] = '\0';
}

// The value of the four columns from first: copied into a zeroed
// five-character buffer and read as a decimal number.
int16_t column_value(const char* line, size_t first) {
  char digits[5] = {};
  copy_columns(digits, line, first, 4);
  // Four characters give at most 9999, which fits an int16_t.
  return static_cast<int16_t>(read_decimal(digits));
}

void to_screen(evaluation_run& run, const char* text) { std::fputs(text, run.screen); }

// Without a report file the text is dropped here, so a run may write to the screen alone.
void to_file(evaluation_run& run, const char* text) {
  if (run.report_file) run.report_file->write(text, std::strlen(text));
}

void to_both(evaluation_run& run, const char* text) {
  to_screen(run, text);
  to_file(run, text);
}

void write_heading(evaluation_run& run, int group) {
  to_both(run, ("\nJahrgang " + group_year_text(group, run.season_year) + (group == 8 ? " " : "")).c_str());
}

// A field of the entry in UTF-8, cut to `cut` characters and padded to as
// many characters as the field had bytes: a single-byte code page keeps
// the line exactly as wide as the file's columns.
template <size_t N>
std::string field_text(evaluation_run& run, const char (&field)[N], int competition, size_t cut) {
  const size_t bytes = strnlen(field, N);
  return fit_columns(run.encoding.to_utf8(field, bytes, competition), cut, bytes);
}

// The place line of an entry, as it goes to the screen and the file.
std::string place_line(evaluation_run& run, const athlete_entry& entry, int places) {
  // The competition of the athlete's first line selects the code page for every field of the place
  // line.
  const int competition = competition_of(entry);
  char number[16];
  std::snprintf(number, sizeof number, "%2.2d.", places);
  char total[16];
  // Places and totals are padded with zeros: place 1 prints as "01." and 87 points as "0087".
  std::snprintf(total, sizeof total, "%4.4d", static_cast<int>(entry.total_points));
  const std::string labels =
      run.encoding.to_utf8(entry.labels, strnlen(entry.labels, sizeof entry.labels), competition);
  // The newline leads, so a place line is ended only by whatever is written next. write_report
  // closes the last one in the file.
  std::string line = "\n";
  line += number;
  line += field_text(run, entry.name, competition, kNameWidth);
  line += "Jg.";
  line += year_of_birth_columns(entry);
  line += ' ';
  line += field_text(run, entry.second_name, competition, kSecondNameWidth);
  line += ' ';
  line += fit_columns_right(labels, kLabelsWidth);
  line += total;
  return line;
}

// Keeps the label and the points of a counted line (last_points is set).
void count_result(athlete_entry& entry, const char* line) {
  // Bounds the result arrays: result_count is also the next free index, and a line beyond the
  // arrays is ignored.
  if (entry.result_count >= kCountedResults) return;
  const auto r = static_cast<size_t>(entry.result_count++);
  copy_columns(entry.result_labels[r], line, kLabelColumn, kLabelWidth);
  entry.result_points[r] = entry.last_points;
}

// The competition number in the first two characters of a label; 0 when
// they are no digits.
int label_competition(const char* label) {
  // The test on label[0] comes first, so an empty label yields 0 without a look at the second
  // character. A label starting with "07" yields 7, one starting with "12" yields 12.
  if (label[0] < '0' || label[0] > '9' || label[1] < '0' || label[1] > '9') return 0;
  return (label[0] - '0') * 10 + (label[1] - '0');
}

line_origin origin_of(const char* line) {
  line_origin origin;
  char label[5] = {};
  copy_columns(label, line, kLabelColumn, kLabelWidth);
  origin.competition = label_competition(label);
  origin.birth_year = column_value(line, kYearColumn);
  copy_columns(origin.club, line, kSecondNameColumn, kSecondNameWidth);
  return origin;
}

// Keeps where a line of the current athlete came from; once the lines
// differ in year or club, the athlete's lines are kept in table.mixed.
void gather_origin(ranking_table& table, athlete_entry& entry, const char* line) {
  // The origin is stored before any comparison, so current_lines.front() below exists even for an
  // athlete's first line, which then equals itself and returns.
  const line_origin origin = origin_of(line);
  table.current_lines.push_back(origin);
  // mixed_lines is the position in table.mixed plus one, and 0 means the lines agree so far. With
  // the years 2014, 2014, 2017 the third line creates the record with all three origins, and a
  // fourth is appended here.
  if (entry.mixed_lines > 0) {
    table.mixed[static_cast<size_t>(entry.mixed_lines - 1)].lines.push_back(origin);
    return;
  }
  const line_origin& first = table.current_lines.front();
  if (origin.birth_year == first.birth_year && std::strcmp(origin.club, first.club) == 0) return;
  mixed_athlete mixed;
  std::memcpy(mixed.name, entry.name, sizeof mixed.name);
  mixed.lines = table.current_lines;
  table.mixed.push_back(std::move(mixed));
  entry.mixed_lines = static_cast<int32_t>(table.mixed.size());
}

// The distinct values of one column among the lines, in order.
template <typename Text>
std::vector<differing_value> distinct_values(const mixed_athlete& athlete, Text text) {
  // Values keep the order in which the lines first showed them, so the first one listed is the one
  // the athlete is ranked with.
  std::vector<differing_value> values;
  for (const line_origin& line : athlete.lines) {
    const std::string value = text(line);
    auto found =
        std::find_if(values.begin(), values.end(), [&](const differing_value& v) { return v.text == value; });
    if (found == values.end()) {
      values.push_back({value, {}});
      // push_back may move the elements, so the iterator is taken anew.
      found = values.end() - 1;
    }
    // A competition is listed once per value, even if several lines of it carry that value.
    if (std::find(found->competitions.begin(), found->competitions.end(), line.competition) ==
        found->competitions.end())
      found->competitions.push_back(line.competition);
  }
  return values;
}

std::string trimmed_text(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "2014 (competitions 3, 7) or 2017 (competition 9)"; clubs in quotes.
std::string values_and_competitions(const std::vector<differing_value>& values, bool quoted) {
  std::string text;
  for (const differing_value& value : values) {
    if (!text.empty()) text += " or ";
    // An empty value stands for a missing one and is put into words, without quotes.
    text += value.text.empty() ? std::string(quoted ? "no club" : "no year")
            : quoted           ? "\"" + value.text + "\""
                               : value.text;
    text += value.competitions.size() == 1 ? " (competition " : " (competitions ";
    for (size_t i = 0; i < value.competitions.size(); ++i)
      text += (i ? ", " : "") + std::to_string(value.competitions[i]);
    text += ")";
  }
  return text;
}

}  // namespace

// A year of 0 becomes the empty text, which the message shows as "no year".
std::vector<differing_value> differing_years(const mixed_athlete& athlete) {
  // Years are told apart by their value, as the lines were.
  return distinct_values(athlete, [](const line_origin& line) {
    return line.birth_year == 0 ? std::string() : std::to_string(line.birth_year);
  });
}

// Clubs are compared as trimmed UTF-8, each converted with the code page of its own competition,
// whereas gather_origin compared raw bytes. An athlete recorded as mixed can therefore turn out to
// have a single club here.
std::vector<differing_value> differing_clubs(evaluation_run& run, const mixed_athlete& athlete) {
  return distinct_values(athlete, [&](const line_origin& line) {
    return trimmed_text(
        run.encoding.to_utf8(line.club, strnlen(line.club, sizeof line.club), line.competition));
  });
}

void report_mixed_lines(evaluation_run& run, const char* file_name, const ranking_table& table) {
  size_t reported = 0;
  for (const mixed_athlete& athlete : table.mixed) {
    std::string differences;
    const std::vector<differing_value> years = differing_years(athlete);
    const std::vector<differing_value> clubs = differing_clubs(run, athlete);
    if (years.size() > 1) differences = "year of birth " + values_and_competitions(years, false);
    if (clubs.size() > 1)
      differences += (differences.empty() ? "club " : "; club ") + values_and_competitions(clubs, true);
    // Bytes of one club in two code pages are one club.
    if (differences.empty()) continue;
    // Counted here rather than taken from table.mixed.size(), since athletes whose differences
    // vanished after conversion were skipped above.
    ++reported;
    const int competition = athlete.lines.front().competition;
    const std::string name = trimmed_text(
        run.encoding.to_utf8(athlete.name, strnlen(athlete.name, sizeof athlete.name), competition));
    note(run, std::string(file_name) + ": the lines of \"" + name + "\" differ: " + differences +
                  "; they are ranked as one athlete, with the year and club of the first");
  }
  if (reported > 0)
    run.summary.warned(std::to_string(reported) + (reported == 1 ? " athlete" : " athletes") + " of " +
                       file_name + " whose lines differ in year of birth or club");
}

// The group is the season year minus the birth year: 2016 in season 2024 gives 8. Ages above
// kOldestGroup join the oldest group, and so do ages below 1, from a birth year equal to or after
// the season. A missing year, read as 0, gives an age as large as the season year and lands there
// too.
int16_t year_group_of(int birth_year, int season_year) {
  const int age = season_year - birth_year;
  return static_cast<int16_t>(age >= 1 && age <= kOldestGroup ? age : kOldestGroup);
}

std::string year_of_birth_columns(const athlete_entry& entry) {
  // A year of 0 is no year: an empty numeric field ("   0") or no digits.
  if (entry.birth_year == 0) return "  ";
  char text[16];
  // 2005 prints as "05" and 1998 as "98".
  if (entry.birth_year >= 2000) std::snprintf(text, sizeof text, "%2.2d", entry.birth_year % 100);
  else std::snprintf(text, sizeof text, "%d", entry.birth_year - 1900);
  return text;
}

int competition_of(const athlete_entry& entry) { return label_competition(entry.first_label); }

// The inverse of year_group_of: group 8 in season 2024 gives "2016". The oldest group covers
// several years, so its text says so.
std::string group_year_text(int group, int season_year) {
  return std::to_string(season_year - group) + (group == kOldestGroup ? " und älter" : "");
}

// Lower groups, the younger athletes, come first, and within a group the higher total. A result of
// 0 means a tie, which the stable sort leaves in file order.
int compare_athletes(const athlete_entry& a, const athlete_entry& b) {
  if (a.year_group != b.year_group) return a.year_group < b.year_group ? -1 : 1;
  if (a.total_points != b.total_points) return a.total_points > b.total_points ? -1 : 1;
  return 0;
}

// Adds a line to the last athlete if the names match, otherwise opens a new entry. Only the last
// athlete is compared, so all lines of one name must be adjacent in the file.
void add_line(ranking_table& table, const char* text, int season_year) {
  // Every column is read from a zeroed copy, whatever the text's length.
  char line[kLineCapacity + 1] = {};
  // The array is one byte longer than the copy, so it stays terminated when a longer text is cut.
  std::strncpy(line, text, kLineCapacity);
  if (table.athlete_count >= 0) {
    athlete_entry& current = table.athlete_table[static_cast<size_t>(table.athlete_count)];
    // Only the name decides. A different year or club does not split the athlete; gather_origin
    // records the difference, and it does so for lines beyond the counted ones too.
    if (std::strncmp(line, current.name, kNameWidth) == 0) {
      gather_origin(table, current, line);
      if (table.results_counted < kCountedAfterFirst) {
        ++table.results_counted;
        current.last_points = column_value(line, kPointsColumn);
        current.total_points += current.last_points;
        append_columns(current.labels, line, kLabelColumn, kLabelWidth);
        count_result(current, line);
      }
      return;
    }
  }
  ++table.athlete_count;
  const size_t index = static_cast<size_t>(table.athlete_count);
  // Grows the table once the preallocated entries are used up. The reference to the entry is taken
  // only afterwards, because push_back may move the table.
  if (index == table.athlete_table.size()) table.athlete_table.push_back(athlete_entry{});
  athlete_entry& entry = table.athlete_table[index];
  copy_columns(entry.name, line, kNameColumn, kNameWidth);
  copy_columns(entry.second_name, line, kSecondNameColumn, kSecondNameWidth);
  copy_columns(entry.first_label, line, kLabelColumn, kLabelWidth);
  copy_columns(entry.year_text, line, kYearColumn, kYearWidth);
  table.results_counted = 0;
  entry.birth_year = column_value(line, kYearColumn);
  entry.year_group = year_group_of(entry.birth_year, season_year);
  entry.last_points = column_value(line, kPointsColumn);
  // Adding works because the entry is still zeroed from its creation; a reused entry would carry
  // an old total along.
  entry.total_points += entry.last_points;
  copy_columns(entry.labels, entry.first_label, 1, sizeof entry.first_label);
  count_result(entry, line);
  table.current_lines.clear();
  gather_origin(table, entry, line);
}

// Returns false only if the file cannot be opened. After a failed read the lines read so far are
// still ranked, and report_incomplete makes the program exit with 1.
bool read_sorted_file(evaluation_run& run, const char* file_name, ranking_table& table) {
  table.athlete_count = -1;
  table.results_counted = 0;
  table.current_lines.clear();
  table.mixed.clear();
  table.lines_read = 0;
  text_reader in(run.dos);
  if (!in.open(file_name)) {
    std::fprintf(run.screen, "Cannot open %s file", file_name);
    return false;
  }
  // Replaces the entries of an earlier pass with zeroed ones, which add_line relies on for totals,
  // result counts and mixed_lines.
  table.athlete_table.assign(kInitialAthletes, athlete_entry{});
  char line[kLineCapacity + 1];
  while (read_text_line(in, line, kLineCapacity)) {
    ++table.lines_read;
    add_line(table, line, run.season_year);
  }
  // The loop ends alike at the end of the file and at a read error, so the reader is asked which
  // it was.
  const bool read_failed = in.failed();
  in.close();
  if (read_failed) {
    run.report_incomplete = true;
    note(run, std::string(file_name) + ": a read failed; the rest of the file was not read");
    run.summary.left_out("the lines of " + std::string(file_name) + " behind a failed read");
  }
  return true;
}

void sort_athletes(ranking_table& table) {
  // The unused preallocated entries behind the last athlete stay out of the sort. With
  // athlete_count at -1 the range is empty.
  const auto end = table.athlete_table.begin() + (table.athlete_count + 1);
  std::stable_sort(table.athlete_table.begin(), end,
                   [](const athlete_entry& a, const athlete_entry& b) { return compare_athletes(a, b) < 0; });
}

void write_report(evaluation_run& run, const ranking_table& table) {
  to_file(run, "\f\n\n");
  // An empty table still heads the group of its zeroed first entry.
  const int first_group = table.athlete_count >= 0 ? table.athlete_table[0].year_group : 0;
  write_heading(run, first_group);
  int current_group = first_group;
  int places = 0;
  for (int i = 0; i <= table.athlete_count; ++i) {
    const athlete_entry& entry = table.athlete_table[static_cast<size_t>(i)];
    // The first heading is already out, so this runs only on a change of group. Place numbers
    // restart at 1 for each group.
    if (entry.year_group != current_group) {
      places = 0;
      to_both(run, "\n");
      write_heading(run, entry.year_group);
      current_group = entry.year_group;
    }
    // Athletes beyond the limit print nothing, but the loop goes on to find the next group. Equal
    // totals still get consecutive places.
    if (places < run.places_per_group) {
      ++places;
      to_both(run, place_line(run, entry, places).c_str());
    }
  }
  to_file(run, "\n\n");
}

bool ranking_pass(evaluation_run& run, const char* file_name, ranking_table& table) {
  if (!read_sorted_file(run, file_name, table)) return false;
  to_screen(run, "\n **************************************************************\n");
  to_screen(run, "\n ******** Die besten Leistungen in 4 Wettkämpfen **************\n");
  sort_athletes(table);
  write_report(run, table);
  report_mixed_lines(run, file_name, table);
  return true;
}

void ranking_pass(evaluation_run& run, const char* file_name) {
  ranking_table table;
  ranking_pass(run, file_name, table);
}

}  // namespace evaluation
