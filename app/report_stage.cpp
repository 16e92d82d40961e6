#include "app/report_stage.h"

#include "app/csv_report.h"
#include "app/file_checks.h"
#include "app/html_report.h"
#include "app/xlsx_report.h"

namespace evaluation {

namespace {

using report_writer = bool (*)(evaluation_run&, const std::vector<gender_section>&, std::string&);

struct report {
  const std::string& file;
  report_writer write;
};

// Every report, in the order they are written.
std::vector<report> reports_of(const evaluation_run& run) {
  return {{run.html_file, write_html_page},
          {run.csv_file, write_csv_table},
          {run.xlsx_file, write_xlsx_workbook},
          {run.excel_csv_file, write_excel_csv_table}};
}

}  // namespace

void write_reports(evaluation_run& run, const std::vector<gender_section>& sections, bool best_txt_replaced) {
  for (const report& r : reports_of(run)) {
    if (r.file.empty()) continue;
    if (!best_txt_replaced) {
      dos::file_identity identity;
      run.dos.identify(r.file.c_str(), identity);
      note(run, r.file + (identity.exists ? " is left as it was" : " is not written") +
                    ": best.txt did not take a new ranking");
      run.summary.kept_old(r.file);
      continue;
    }
    std::string reason;
    if (!r.write(run, sections, reason)) {
      note(run, r.file + " could not be written (" + reason + "); it is left as it was");
      run.summary.kept_old(r.file);
      run.report_incomplete = true;
    }
  }
}

bool report_paths_usable(const command_line& line, std::string& error) {
  const struct {
    const char* option;
    const std::string& file;
  } requested[] = {{"--html", line.html_file},
                   {"--csv", line.csv_file},
                   {"--xlsx", line.xlsx_file},
                   {"--csv-excel", line.excel_csv_file}};
  for (const auto& r : requested) {
    if (r.file.empty()) continue;
    const std::string problem = report_path_problem(r.file);
    if (!problem.empty()) {
      error = std::string(r.option) + " " + r.file + ": " + problem;
      return false;
    }
  }
  return true;
}

}  // namespace evaluation
