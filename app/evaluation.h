// The results evaluation: twelve sort runs over a season's competition
// files, then the ranking of each gender into best.txt (and, when asked,
// an HTML page and a CSV table).
//
// One evaluation_run holds everything a run of the program knows (the
// services, the console streams, the command-line and environment
// settings, the code pages, what the runs achieved and the report file);
// every step takes it by reference, so nothing lives in globals.
//
// What the runs achieved decides what is ranked: a second run lists only
// the S<n>.t files that this evaluation's first runs wrote with status 0,
// and a gender is ranked only when its second run ended with status 0.
// An S<n>.t or sorted file of an earlier evaluation is left as it is and
// never ranked.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/code_page.h"
#include "app/command_line.h"
#include "app/console.h"
#include "app/report_table.h"
#include "app/season.h"
#include "engine/core/run_options.h"
#include "platform/dos.h"

namespace evaluation {

class text_writer;

constexpr int kDefaultSeasonYear = 2001;

// The status shown for a run that the evaluation did not start (a
// refused competition file, a second run with no file to read). The
// engine's own codes are never negative.
constexpr int16_t kNotRun = -1;

struct evaluation_run {
  evaluation_run(dos::services& services, std::FILE* screen_stream, std::FILE* diagnostics_stream)
      : dos(services),
        terminal(screen_stream, diagnostics_stream),
        screen(terminal.screen()),
        diagnostics(diagnostics_stream) {}

  dos::services& dos;
  // The two streams below; messages go through it (note()), so that each
  // begins a line of its own.
  console terminal;
  std::FILE* screen;       // the console lines and the ranking
  std::FILE* diagnostics;  // notes that are not part of the program's output
  // What the closing summary repeats at the end (see console.h).
  closing_summary summary;
  int16_t places_per_group = kDefaultPlacesPerGroup;
  // Ages are counted as season_year - year of birth.
  int season_year = kDefaultSeasonYear;
  // The file of each report of kReports, in its order; empty: not asked for.
  std::array<std::string, kReportCount> report_files{};
  text_encoding encoding;

  // By gender: at least one of its five competition files is in the
  // folder. A gender without any is not part of the season: it has no
  // second run, no ranking and no part in best.txt or the reports, and
  // its missing files are no failure.
  std::array<bool, 2> in_season{true, true};
  // Indexed by competition number: its first run wrote S<n>.t with status 0.
  std::array<bool, kMaxCompetition + 1> first_run_succeeded{};
  // By gender: the sorted file may be ranked. True until a second run
  // says otherwise, so that a ranking stage on its own ranks both.
  std::array<bool, 2> sorted_file_current{true, true};
  // Set when any run ended with a nonzero status or was not started.
  bool run_failed = false;
  // Set when a competition file held fewer records than its header
  // states, or was empty.
  bool records_missing = false;

  // best.txt while the ranking stage runs; null when it could not be created.
  text_writer* report_file = nullptr;
  // Set when best.txt or a requested report could not be created or
  // written completely, or a sorted file to be ranked could not be read.
  bool report_incomplete = false;
  // How the sort runs are carried out (SORTRUN_MEMORY, SORTRUN_THREADS).
  engine::run_options sort_options;
};

// A message on the diagnostics stream, at the start of a line:
// "evaluate: <text>".
inline void note(evaluation_run& run, const std::string& text) { run.terminal.message(text); }

// The sort runs' options from SORTRUN_MEMORY and SORTRUN_THREADS: sorted
// passes merged by the total order where the run allows it; a refused
// setting gives false with a message in error.
bool sort_options_setting(engine::run_options& options, std::string& error);

// The reference year from EVALUATE_SEASON_YEAR: unset gives 2001; a plain
// decimal year of one to four digits (1 to 9999) is taken; anything else
// is refused with a message in error.
bool season_year_setting(int& year, std::string& error);

// The default code page from EVALUATE_CODEPAGE: unset gives CP850; a
// number n stands for CPn; any other text is taken as an iconv name. A
// page that iconv cannot convert to UTF-8 is refused with a message.
bool code_page_setting(std::string& page, std::string& error);
// True when EVALUATE_CODEPAGE is set: its page then holds for every file
// whose header names none, whatever its text looks like.
bool code_page_chosen();

// The twelve sort runs and their console lines.
void run_sequence(evaluation_run& run);

// Starts best.txt and runs the ranking passes on SORTED.M, then SORTED.W,
// for the genders of the season; a gender whose sorted file is not
// current is not ranked. best.txt takes the new ranking only when every
// gender of the season was ranked from sorted files read whole; otherwise
// it keeps what it held, the screen alone shows what was ranked, and the
// last line on standard error says that best.txt is the old one. Then the
// reports (report_stage.h), which follow best.txt. Every file appears
// whole or not at all (see text_writer).
void ranking_stage(evaluation_run& run);

// For main: reads the command line and answers --help, --version and a
// refused line. Returns true with the exit code in code when the program
// ends here (0 for help and version, 2 for a refused line).
bool answer_command_line(int argc, const char* const* argv, command_line& line, std::FILE* out,
                         std::FILE* err, int& code);

// The whole program after the command line: settings, the lock of the
// current folder (a second evaluation there waits, see folder_lock.h),
// the import when asked (app/import/season_import.h), "share.exe", the
// run sequence and the ranking stage. Returns the exit code: 0; 1 when a
// run failed or was not started, or best.txt or a requested report could
// not be written completely, or the import was refused or could not write
// a competition file (then no sort run is made); 2 when a setting or a
// report name is refused (then nothing runs, no file is touched and the
// folder is not locked).
int evaluate(const command_line& line, dos::services& services, std::FILE* out, std::FILE* err);

// Both in one: the command line, then the program.
int evaluate(int argc, const char* const* argv, dos::services& services, std::FILE* out, std::FILE* err);

}  // namespace evaluation
