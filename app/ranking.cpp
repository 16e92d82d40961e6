#include "app/ranking.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/decimal.h"
#include "app/file_checks.h"
#include "app/report_rows.h"
#include "app/report_stage.h"
#include "app/text_file.h"

namespace evaluation {

namespace {

// Column ranges of a sorted line, 1-based first column and width.
constexpr size_t kNameColumn = 1, kNameWidth = 25;
constexpr size_t kSecondNameColumn = 27, kSecondNameWidth = 25;
constexpr size_t kLabelColumn = 55, kLabelWidth = 4;
constexpr size_t kYearColumn = 62, kYearWidth = 4;
constexpr size_t kPointsColumn = 68;
constexpr int kCountedAfterFirst = 3;
constexpr size_t kLabelsWidth = 16;

// Copies at most width characters of a column range, stopping at a NUL,
// and NUL-terminates the copy.
template <size_t N>
void copy_columns(char (&target)[N], const char* line, size_t first, size_t width) {
  static_assert(N > 0);
  size_t i = 0;
  for (; i < width && i + 1 < N && line[first - 1 + i] != '\0'; ++i) target[i] = line[first - 1 + i];
  std::memset(target + i, 0, N - i);
}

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
  return static_cast<int16_t>(read_decimal(digits));
}

void to_screen(evaluation_run& run, const char* text) { std::fputs(text, run.screen); }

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
  const int competition = competition_of(entry);
  char number[16];
  std::snprintf(number, sizeof number, "%2.2d.", places);
  char total[16];
  std::snprintf(total, sizeof total, "%4.4d", static_cast<int>(entry.total_points));
  const std::string labels =
      run.encoding.to_utf8(entry.labels, strnlen(entry.labels, sizeof entry.labels), competition);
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

void note(evaluation_run& run, const std::string& text) {
  std::fflush(run.screen);
  std::fprintf(run.diagnostics, "evaluate: %s\n", text.c_str());
}

// Keeps the label and the points of a counted line (last_points is set).
void count_result(athlete_entry& entry, const char* line) {
  if (entry.result_count >= kCountedResults) return;
  const auto r = static_cast<size_t>(entry.result_count++);
  copy_columns(entry.result_labels[r], line, kLabelColumn, kLabelWidth);
  entry.result_points[r] = entry.last_points;
}

}  // namespace

int16_t year_group_of(int birth_year, int season_year) {
  const int age = season_year - birth_year;
  return static_cast<int16_t>(age >= 1 && age <= kOldestGroup ? age : kOldestGroup);
}

std::string year_of_birth_columns(const athlete_entry& entry) {
  const size_t length = strnlen(entry.year_text, sizeof entry.year_text);
  bool blank = true;
  for (size_t i = 0; i < length; ++i) blank = blank && entry.year_text[i] == ' ';
  if (blank) return "  ";
  char text[16];
  if (entry.birth_year >= 2000) std::snprintf(text, sizeof text, "%2.2d", entry.birth_year % 100);
  else std::snprintf(text, sizeof text, "%d", entry.birth_year - 1900);
  return text;
}

int competition_of(const athlete_entry& entry) {
  const char* label = entry.first_label;
  if (label[0] < '0' || label[0] > '9' || label[1] < '0' || label[1] > '9') return 0;
  return (label[0] - '0') * 10 + (label[1] - '0');
}

std::string group_year_text(int group, int season_year) {
  return std::to_string(season_year - group) + (group == kOldestGroup ? " und älter" : "");
}

int compare_athletes(const athlete_entry& a, const athlete_entry& b) {
  if (a.year_group != b.year_group) return a.year_group < b.year_group ? -1 : 1;
  if (a.total_points != b.total_points) return a.total_points > b.total_points ? -1 : 1;
  return 0;
}

void add_line(ranking_table& table, const char* text, int season_year) {
  // Every column is read from a zeroed copy, whatever the text's length.
  char line[kLineCapacity + 1] = {};
  std::strncpy(line, text, kLineCapacity);
  if (table.athlete_count >= 0) {
    athlete_entry& current = table.athlete_table[static_cast<size_t>(table.athlete_count)];
    if (std::strncmp(line, current.name, kNameWidth) == 0) {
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
  entry.total_points += entry.last_points;
  copy_columns(entry.labels, entry.first_label, 1, sizeof entry.first_label);
  count_result(entry, line);
}

bool read_sorted_file(evaluation_run& run, const char* file_name, ranking_table& table) {
  table.athlete_count = -1;
  table.results_counted = 0;
  table.lines_read = table.lines_unread = 0;
  text_reader in(run.dos);
  if (!in.open(file_name)) {
    std::fprintf(run.screen, "Cannot open %s file", file_name);
    return false;
  }
  table.athlete_table.assign(kInitialAthletes, athlete_entry{});
  char line[kLineCapacity + 1];
  while (table.lines_read < kMaxLines && read_text_line(in, line, kLineCapacity)) {
    ++table.lines_read;
    add_line(table, line, run.season_year);
  }
  if (table.lines_read == kMaxLines) table.lines_unread = in.count_lines(kLineCapacity);
  const bool read_failed = in.failed();
  in.close();
  if (read_failed) run.report_incomplete = true;
  if (read_failed)
    std::fprintf(run.diagnostics, "evaluate: %s: a read failed; the rest of the file was not read\n",
                 file_name);
  if (table.lines_unread > 0)
    std::fprintf(run.diagnostics,
                 "evaluate: %s: only the first %ld lines were read; %ld more lines were left "
                 "unread\n",
                 file_name, kMaxLines, table.lines_unread);
  return true;
}

void sort_athletes(ranking_table& table) {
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
    if (entry.year_group != current_group) {
      places = 0;
      to_both(run, "\n");
      write_heading(run, entry.year_group);
      current_group = entry.year_group;
    }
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
  return true;
}

void ranking_pass(evaluation_run& run, const char* file_name) {
  ranking_table table;
  ranking_pass(run, file_name, table);
}

void ranking_stage(evaluation_run& run) {
  text_writer report(run.dos);
  if (report.create("best.txt")) {
    run.report_file = &report;
  } else {
    std::fprintf(run.screen, "Cannot open %s file", "best.txt");
    run.report_incomplete = true;
  }
  const struct {
    gender which;
    const char* title;
    const char* file_name;
  } passes[] = {{male, "Männlich", "SORTED.M"}, {female, "Weiblich", "SORTED.W"}};
  std::vector<gender_section> sections;
  // best.txt is replaced only by a ranking of every gender of the season
  // from sorted files read whole; otherwise it keeps the ranking it holds.
  bool all_ranked = true;
  int born_after_season = 0;
  for (const auto& pass : passes) {
    if (!run.in_season[static_cast<size_t>(pass.which)]) continue;
    gender_section section;
    section.title = pass.title;
    section.file_name = pass.file_name;
    if (!run.sorted_file_current[static_cast<size_t>(pass.which)]) {
      note(run,
           std::string(pass.file_name) + " is not ranked: this evaluation did not write it with status 0");
    } else {
      ranking_table table;
      section.ranked = ranking_pass(run, pass.file_name, table);
      if (section.ranked) section.rows = report_rows(run, table);
      else run.report_incomplete = true;
      born_after_season += athletes_born_after(table, run.season_year);
    }
    all_ranked = all_ranked && section.ranked && !run.report_incomplete;
    sections.push_back(std::move(section));
  }
  // Why best.txt keeps what it held; empty when it takes the new ranking.
  std::string kept;
  if (!run.report_file) {
    kept = "it could not be written (" + write_failure_reason("best.txt", report.error()) + ")";
  } else {
    run.report_file = nullptr;
    if (!all_ranked) {
      report.discard();
      kept = "not every gender of the season was ranked";
    } else if (!report.close()) {
      kept = "it could not be written completely (" + write_failure_reason("best.txt", report.error()) + ")";
      run.report_incomplete = true;
    }
  }
  if (born_after_season > 0)
    note(run, std::to_string(born_after_season) + (born_after_season == 1 ? " athlete is" : " athletes are") +
                  " born after the season year " + std::to_string(run.season_year) +
                  " and ranked in the oldest group; --season YEAR sets the season's year");
  std::fflush(run.screen);
  write_reports(run, sections, kept.empty());
  // Said last, so that it is the last line a terminal shows.
  if (!kept.empty()) {
    dos::file_identity best;
    run.dos.identify("best.txt", best);
    note(run, (best.exists ? "best.txt is the old one, not this evaluation's ranking: "
                           : "best.txt was not written: ") +
                  kept);
  }
}

}  // namespace evaluation
