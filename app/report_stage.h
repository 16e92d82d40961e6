// The ranking stage (declared in evaluation.h): best.txt, the ranking
// passes of the genders, then the reports the command line asks for
// (report_table.h), and the one rule they all follow: a report takes a new
// ranking only when best.txt took it. When best.txt keeps its old ranking
// (a gender of the season was not ranked, best.txt could not be written),
// every report keeps what it held and standard error says so for each.
// A report that cannot be written is left as it was; standard error names
// it with the reason, and the evaluation ends with exit code 1.
//
// The report paths are looked at once more before any run: a folder that
// is missing or no folder, or a name that reaches a folder or anything
// else that is no regular file, refuses the evaluation before its first
// run (see evaluation.h).
#pragma once

#include <string>
#include <vector>

#include "app/evaluation.h"
#include "app/report_rows.h"

namespace evaluation {

// Writes the requested reports (run.report_files) from the ranking when
// best_txt_replaced, else keeps them; sets run.report_incomplete for a
// report that could not be written.
void write_reports(evaluation_run& run, const ranking_report& ranking, bool best_txt_replaced);

// Before any run: false with a message naming the option, the file and
// the reason in error when a requested report's path cannot take it.
bool report_paths_usable(const command_line& line, std::string& error);

}  // namespace evaluation
