#include "app/report_rows.h"

#include <cstring>

namespace evaluation {

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

int athletes_born_after(const ranking_table& table, int season_year) {
  int count = 0;
  for (int i = 0; i <= table.athlete_count; ++i)
    count += table.athlete_table[static_cast<size_t>(i)].birth_year > season_year;
  return count;
}

std::vector<report_row> report_rows(evaluation_run& run, const ranking_table& table) {
  std::vector<report_row> rows;
  int group = -1;
  int place = 0;
  for (int i = 0; i <= table.athlete_count; ++i) {
    const athlete_entry& entry = table.athlete_table[static_cast<size_t>(i)];
    if (entry.year_group != group) {
      group = entry.year_group;
      place = 0;
    }
    ++place;
    const int competition = competition_of(entry);
    const auto utf8 = [&](const char* field, size_t size) {
      return trimmed(run.encoding.to_utf8(field, strnlen(field, size), competition));
    };
    report_row row;
    row.group = group;
    row.group_year = group_year_text(group, run.season_year);
    row.place = place;
    row.shown = place <= run.places_per_group;
    row.name = utf8(entry.name, sizeof entry.name);
    // A year that reads as 0 is shown as no year, as the place line does.
    row.year = entry.birth_year == 0 ? "" : utf8(entry.year_text, sizeof entry.year_text);
    row.club = utf8(entry.second_name, sizeof entry.second_name);
    for (int r = 0; r < entry.result_count && r < kCountedResults; ++r) {
      const char* label = entry.result_labels[r];
      row.results.push_back(
          counted_result{utf8(label, sizeof entry.result_labels[r]), entry.result_points[r]});
    }
    row.total = entry.total_points;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace evaluation
