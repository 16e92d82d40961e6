// The reports that evaluate writes beside best.txt when the command line
// asks for them, one row each: the option that names the report's file,
// its text in --help and the function that writes it. The command line,
// its help, the checks of the reports' names and paths and the report
// stage all go through this table, so a new report is one row here (and
// the command line's field that keeps its file name).
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace dos {
class services;
}

namespace evaluation {

struct command_line;
struct ranking_report;

// Writes a report to file; false, with the reason, when it could not be
// written completely.
using report_writer = bool (*)(dos::services& dos, const std::string& file, const ranking_report& ranking,
                               std::string& reason);

struct report_type {
  const char* option;               // "--html"; it takes the file's name
  std::string command_line::*file;  // where the command line keeps that name; empty: not asked for
  const char* help;                 // for --help; a line feed continues it below the first line
  report_writer write;
};

constexpr size_t kReportCount = 4;

// In the order of --help and of their writing.
extern const std::array<report_type, kReportCount> kReports;

}  // namespace evaluation
