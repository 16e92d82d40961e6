/*
 * Runs one ranking pass per gender of the season and decides from their outcome whether best.txt
 * is replaced. The passes reach the open writer through run.report_file, while their tables are
 * turned into rows and collected in a ranking_report. Afterwards the writer is closed or
 * discarded, and the text in kept records why the old ranking stays. Only when kept is empty does
 * write_reports call the writers of the other reports.
 */
#include "app/report_stage.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/file_checks.h"
#include "app/ranking.h"
#include "app/text_file.h"

namespace evaluation {

void write_reports(evaluation_run& run, const ranking_report& ranking, bool best_txt_replaced) {
  for (size_t i = 0; i < kReportCount; ++i) {
    const std::string& file = run.report_files[i];
    if (file.empty()) continue;
    if (!best_txt_replaced) {
      dos::file_identity identity;
      // The lookup only chooses the wording: an existing file "is left as it was", a missing one
      // "is not written".
      run.dos.identify(file.c_str(), identity);
      note(run, file + (identity.exists ? " is left as it was" : " is not written") +
                    ": best.txt did not take a new ranking");
      run.summary.kept_old(file);
      continue;
    }
    std::string reason;
    // Row i of kReports writes to report_files[i], so both must keep the same order. A failure is
    // noted and the loop goes on to the next report.
    if (!kReports[i].write(run.dos, file, ranking, reason)) {
      note(run, file + " could not be written (" + reason + "); it is left as it was");
      run.summary.kept_old(file);
      run.report_incomplete = true;
    }
  }
}

bool report_paths_usable(const command_line& line, std::string& error) {
  for (const report_type& report : kReports) {
    // report.file is a pointer to member, so this reads whichever command_line field the row
    // names.
    const std::string& file = line.*report.file;
    if (file.empty()) continue;
    const std::string problem = report_path_problem(file);
    if (!problem.empty()) {
      error = std::string(report.option) + " " + file + ": " + problem;
      return false;
    }
  }
  return true;
}

void ranking_stage(evaluation_run& run) {
  text_writer report(run.dos);
  // When this fails, run.report_file is not set and the passes still run; the test of that pointer
  // further down then picks the reason for keeping best.txt.
  if (report.create("best.txt")) {
    run.report_file = &report;
  } else {
    std::fprintf(run.screen, "Cannot open %s file", "best.txt");
    run.report_incomplete = true;
  }
  ranking_report ranking;
  ranking.season_year = run.season_year;
  // best.txt is replaced only by a ranking of every gender of the season
  // from sorted files read whole; otherwise it keeps the ranking it holds.
  bool all_ranked = true;
  int born_after_season = 0;
  // The men are ranked first.
  for (const gender which : {male, female}) {
    // A gender outside the season gets no section and leaves all_ranked as it is.
    if (!run.in_season[static_cast<size_t>(which)]) continue;
    const gender_files& pass = files_of(which);
    gender_section section;
    section.title = pass.title;
    section.file_name = pass.ranked_file;
    // The section is still added below, with ranked false and no rows, and all_ranked turns false.
    if (!run.sorted_file_current[static_cast<size_t>(which)]) {
      note(run,
           std::string(pass.ranked_file) + " is not ranked: this evaluation did not write it with status 0");
      run.summary.left_out(pass.ranking);
    } else {
      ranking_table table;
      section.ranked = ranking_pass(run, pass.ranked_file, table);
      if (section.ranked) section.rows = report_rows(run, table);
      else {
        run.report_incomplete = true;
        run.summary.left_out(pass.ranking);
      }
      // After a failed pass the table holds no athlete, so this adds 0.
      born_after_season += athletes_born_after(table, run.season_year);
    }
    // Once false it stays false; report_incomplete also counts, so a failure flagged earlier in
    // the run keeps the old best.txt too.
    all_ranked = all_ranked && section.ranked && !run.report_incomplete;
    ranking.sections.push_back(std::move(section));
  }
  // Why best.txt keeps what it held; empty when it takes the new ranking.
  std::string kept;
  if (!run.report_file) {
    kept = "it could not be written (" + write_failure_reason("best.txt", report.error()) + ")";
  } else {
    // The writer is local to this function, so run must not keep pointing to it.
    run.report_file = nullptr;
    if (!all_ranked) {
      report.discard();
      kept = "not every gender of the season was ranked";
    } else if (!report.close()) {
      kept = "it could not be written completely (" + write_failure_reason("best.txt", report.error()) + ")";
      run.report_incomplete = true;
    }
  }
  if (!kept.empty()) note(run, "best.txt is left as it was: " + kept);
  run.summary.best_txt_new(kept.empty());
  if (born_after_season > 0)
    note(run, std::to_string(born_after_season) + (born_after_season == 1 ? " athlete is" : " athletes are") +
                  " born after the season year " + std::to_string(run.season_year) +
                  " and ranked in the oldest group; --season YEAR sets the season's year");
  if (born_after_season > 0)
    run.summary.warned(std::to_string(born_after_season) +
                       (born_after_season == 1 ? " athlete" : " athletes") + " born after the season year");
  std::fflush(run.screen);
  write_reports(run, ranking, kept.empty());
}

}  // namespace evaluation
