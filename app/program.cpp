// The evaluate program as a whole: the command line, the settings, the
// names of the requested reports, the folder's lock (one evaluation at a
// time), "share.exe", the run sequence and the ranking stage, and the exit
// code that sums them up.
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/evaluation.h"
#include "app/folder_lock.h"
#include "app/import/season_import.h"
#include "app/ranking.h"
#include "app/report_stage.h"

namespace evaluation {

namespace {

// The files the evaluation reads or writes itself; a report must not be
// written over one of them.
std::vector<std::string> own_files() {
  std::vector<std::string> names = {"best.txt"};
  for (const gender_files& files : kGenders) names.push_back(files.sorted_file);
  for (const competition& c : kCompetitions) {
    names.push_back(competition_file(c.number));
    names.push_back(first_run_file(c.number));
  }
  return names;
}

bool report_names_acceptable(const command_line& line, dos::services& services, std::string& error) {
  for (const report_type& report : kReports) {
    const std::string& name = line.*report.file;
    if (name.empty()) continue;
    for (const std::string& own : own_files())
      if (services.same_file(name.c_str(), own.c_str())) {
        error = "the report " + name + " would be written over " + own + ", a file of the evaluation";
        return false;
      }
  }
  for (size_t a = 0; a < kReportCount; ++a)
    for (size_t b = a + 1; b < kReportCount; ++b) {
      const std::string& first = line.*kReports[a].file;
      const std::string& second = line.*kReports[b].file;
      if (!first.empty() && !second.empty() && services.same_file(first.c_str(), second.c_str())) {
        error =
            std::string(kReports[a].option) + " and " + kReports[b].option + " name the same file " + first;
        return false;
      }
    }
  return true;
}

// True when at least one competition file is there (found as a file
// would be opened: any letter case).
bool any_competition_file(dos::services& services) {
  for (const competition& c : kCompetitions) {
    dos::file_identity identity;
    services.identify(competition_file(c.number).c_str(), identity);
    if (identity.exists) return true;
  }
  return false;
}

// "WKN3.dbf, WKN4.dbf, ..., WKN22.dbf"
std::string competition_files() {
  std::string list;
  for (const competition& c : kCompetitions) list += (list.empty() ? "" : ", ") + competition_file(c.number);
  return list;
}

}  // namespace

// Each path that returns true has set code; false leaves it untouched and the program goes on.
// Help and version go to out, the message for a refused line to err.
bool answer_command_line(int argc, const char* const* argv, command_line& line, std::FILE* out,
                         std::FILE* err, int& code) {
  std::string error;
  if (!read_command_line(argc, argv, line, error)) {
    std::fprintf(err, "evaluate: %s\nTry 'evaluate --help'.\n", error.c_str());
    code = 2;
    return true;
  }
  if (line.what == command_line::action::help) {
    std::fputs(usage_text().c_str(), out);
    code = 0;
    return true;
  }
  if (line.what == command_line::action::version) {
    std::fputs(version_text().c_str(), out);
    code = 0;
    return true;
  }
  return false;
}

int evaluate(const command_line& line, dos::services& services, std::FILE* out, std::FILE* err) {
  evaluation_run run(services, out, err);
  std::string error;
  std::string code_page;
  if (!season_year_setting(run.season_year, error) || !code_page_setting(code_page, error) ||
      !sort_options_setting(run.sort_options, error) || !report_names_acceptable(line, services, error) ||
      !report_paths_usable(line, error)) {
    std::fprintf(err, "evaluate: %s\n", error.c_str());
    return 2;
  }
  if (line.season_year != 0) run.season_year = line.season_year;
  run.encoding.set_default(code_page, code_page_chosen());
  run.places_per_group = line.places_per_group;
  for (size_t i = 0; i < kReportCount; ++i) run.report_files[i] = line.*kReports[i].file;
  // The import makes the competition files under the folder's lock, which
  // the evaluation that follows keeps.
  std::optional<folder_lock> one_at_a_time;
  if (!line.import_source.empty()) {
    one_at_a_time.emplace(".", err);
    if (!import::import_season(services, {line.import_source, line.import_force}, err)) return 1;
    if (line.import_only) return 0;
  }
  if (!any_competition_file(services)) {
    std::fprintf(err, "evaluate: no competition file here: none of %s is in this folder\n",
                 competition_files().c_str());
    return 1;
  }
  std::fflush(out);
  if (!one_at_a_time) one_at_a_time.emplace(".", err);
  services.run_command("share.exe");
  run_sequence(run);
  ranking_stage(run);
  run.terminal.finish(run.summary);
  return run.run_failed || run.records_missing || run.report_incomplete ? 1 : 0;
}

int evaluate(int argc, const char* const* argv, dos::services& services, std::FILE* out, std::FILE* err) {
  command_line line;
  int code = 0;
  if (answer_command_line(argc, argv, line, out, err, code)) return code;
  return evaluate(line, services, out, err);
}

}  // namespace evaluation
