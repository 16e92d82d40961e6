/*
 * Flattens a sorted ranking table into report rows in one pass. Places come from watching the year
 * group change, so the table has to be sorted before report_rows sees it. Each text is decoded in
 * the code page of the athlete's first competition and then trimmed. Athletes with an entry in
 * table.mixed also get a German phrase built from their differing years and clubs.
 */
#include "app/report_rows.h"

#include <cstdio>
#include <cstring>

namespace evaluation {

namespace {

// "2014 (Wk. 03, 07) oder 2017 (Wk. 09)".
std::string german_values(const std::vector<differing_value>& values) {
  std::string text;
  for (const differing_value& value : values) {
    if (!text.empty()) text += " oder ";
    // A year of 0 arrives here as an empty text and reads "ohne".
    text += value.text.empty() ? "ohne" : value.text;
    text += " (Wk. ";
    for (size_t i = 0; i < value.competitions.size(); ++i) {
      char number[16];
      // Pads to two digits: 3 becomes "03", while 112 stays "112".
      std::snprintf(number, sizeof number, "%2.2d", value.competitions[i]);
      text += (i ? ", " : "") + std::string(number);
    }
    text += ")";
  }
  return text;
}

}  // namespace

std::string differing_text(evaluation_run& run, const mixed_athlete& athlete) {
  std::string text;
  const std::vector<differing_value> years = differing_years(athlete);
  const std::vector<differing_value> clubs = differing_clubs(run, athlete);
  // A single value means that the lines agree on this column, so only lists of two or more are
  // worded.
  if (years.size() > 1) text = "Geburtsjahr " + german_values(years);
  if (clubs.size() > 1) text += (text.empty() ? "Verein " : "; Verein ") + german_values(clubs);
  return text;
}

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

int athletes_born_after(const ranking_table& table, int season_year) {
  int count = 0;
  // athlete_count is the last used index, not a count: -1 gives no turn, 0 gives one.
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
    // Groups 3, 3, 5 get places 1, 2, 1; the starting -1 matches no group, so the first athlete
    // opens one.
    if (entry.year_group != group) {
      group = entry.year_group;
      place = 0;
    }
    ++place;
    const int competition = competition_of(entry);
    const auto utf8 = [&](const char* field, size_t size) {
      // strnlen stops at the field's size, so a field without a NUL is not read past its end.
      return trimmed(run.encoding.to_utf8(field, strnlen(field, size), competition));
    };
    report_row row;
    row.group = group;
    row.group_year = group_year_text(group, run.season_year);
    row.place = place;
    // Athletes beyond the limit still get a row, only with shown false.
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
    // mixed_lines is one more than the index: 1 means table.mixed[0], 0 means no differing lines.
    if (entry.mixed_lines > 0)
      row.differing = differing_text(run, table.mixed[static_cast<size_t>(entry.mixed_lines - 1)]);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace evaluation
