#include "app/ranking.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/decimal.h"
#include "app/text_file.h"

namespace evaluation {

namespace {

// Column ranges of a sorted line, 1-based first column and width.
constexpr size_t kNameColumn = 1, kNameWidth = 25;
constexpr size_t kSecondNameColumn = 27, kSecondNameWidth = 25;
constexpr size_t kLabelColumn = 55, kLabelWidth = 4;
constexpr size_t kYearColumn = 62;
constexpr size_t kPointsColumn = 68;
constexpr int kCountedAfterFirst = 3;
constexpr size_t kTextBuffer = 100;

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

void to_screen(evaluation_run& run, const char* text) {
  std::fputs(text, run.screen);
}

void to_file(evaluation_run& run, const char* text) {
  if (run.report_file) run.report_file->write(text, std::strlen(text));
}

void to_both(evaluation_run& run, const char* text) {
  to_screen(run, text);
  to_file(run, text);
}

void write_heading(evaluation_run& run, int group) {
  char text[kTextBuffer];
  std::snprintf(text, sizeof text, "\nJahrgang %d%s", run.season_year - group,
                group == 8 ? " " : group == kOldestGroup ? " und älter" : "");
  to_both(run, text);
}

}  // namespace

int16_t year_group_of(int birth_year, int season_year) {
  const int age = season_year - birth_year;
  return static_cast<int16_t>(age >= 1 && age <= kOldestGroup ? age : kOldestGroup);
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
  table.results_counted = 0;
  entry.birth_year = column_value(line, kYearColumn);
  entry.year_group = year_group_of(entry.birth_year, season_year);
  entry.last_points = column_value(line, kPointsColumn);
  entry.total_points += entry.last_points;
  copy_columns(entry.labels, entry.first_label, 1, sizeof entry.first_label);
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
  if (table.lines_read == kMaxLines)
    while (read_text_line(in, line, kLineCapacity)) ++table.lines_unread;
  const bool read_failed = in.failed();
  in.close();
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
                   [](const athlete_entry& a, const athlete_entry& b) {
                     return compare_athletes(a, b) < 0;
                   });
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
      char text[kTextBuffer];
      std::snprintf(text, sizeof text, "\n%2.2d.%sJg.%d %s %*.*s%4.4d", places, entry.name,
                    entry.birth_year - 1900, entry.second_name, 16, 16, entry.labels,
                    static_cast<int>(entry.total_points));
      to_both(run, text);
    }
  }
  to_file(run, "\n\n");
}

void ranking_pass(evaluation_run& run, const char* file_name) {
  ranking_table table;
  if (!read_sorted_file(run, file_name, table)) return;
  to_screen(run, "\n **************************************************************\n");
  to_screen(run, "\n ******** Die besten Leistungen in 4 Wettkämpfen **************\n");
  sort_athletes(table);
  write_report(run, table);
}

void ranking_stage(evaluation_run& run) {
  text_writer report(run.dos);
  if (report.create("best.txt")) {
    run.report_file = &report;
  } else {
    std::fprintf(run.screen, "Cannot open %s file", "best.txt");
    run.report_incomplete = true;
  }
  ranking_pass(run, "SORTED.M");
  ranking_pass(run, "SORTED.W");
  if (run.report_file) {
    run.report_file = nullptr;
    if (!report.close()) {
      std::fprintf(run.diagnostics, "evaluate: best.txt could not be written completely\n");
      run.report_incomplete = true;
    }
  }
  std::fflush(run.screen);
}

}  // namespace evaluation
