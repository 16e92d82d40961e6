// The results evaluation: twelve sort runs over a season's competition
// files, then the ranking of each gender into best.txt.
//
// One evaluation_run holds everything a run of the program knows (the
// services, the console streams, the command-line and environment
// settings and the report file); every step takes it by reference, so
// nothing lives in globals.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/run_options.h"
#include "platform/dos.h"

namespace evaluation {

class text_writer;

constexpr int16_t kDefaultPlacesPerGroup = 5;
constexpr int kDefaultSeasonYear = 2001;

struct evaluation_run {
  evaluation_run(dos::Dos& services, std::FILE* screen_stream, std::FILE* diagnostics_stream)
      : dos(services), screen(screen_stream), diagnostics(diagnostics_stream) {}

  dos::Dos& dos;
  std::FILE* screen;       // the console lines and the ranking
  std::FILE* diagnostics;  // notes that are not part of the program's output
  int16_t places_per_group = kDefaultPlacesPerGroup;
  // Ages are counted as season_year - year of birth.
  int season_year = kDefaultSeasonYear;
  // best.txt while the ranking stage runs; null when it could not be created.
  text_writer* report_file = nullptr;
  // Set when best.txt could not be created or not be written completely.
  bool report_incomplete = false;
  // How the sort runs are carried out (SORTRUN_MEMORY, SORTRUN_THREADS).
  engine::run_options sort_options;
};

// The sort runs' options from SORTRUN_MEMORY and SORTRUN_THREADS: sorted
// passes merged by the total order where the run allows it; a refused
// setting gives false with a message in error.
bool sort_options_setting(engine::run_options& options, std::string& error);

// places_per_group from the command line: the first argument when one is
// given, else 5.
int16_t places_setting(int argc, const char* const* argv);

// places_per_group from the first argument, read as C's atoi reads it:
// leading white space, an optional sign, the digits behind it; no digits
// give 0. Values beyond the 16-bit range are held at its limits.
int16_t places_from_argument(const char* text);

// The reference year from EVALUATE_SEASON_YEAR: unset gives 2001; a plain
// decimal year of one to four digits (1 to 9999) is taken; anything else
// is refused with a message in error.
bool season_year_setting(int& year, std::string& error);

// The twelve sort runs and their console lines.
void run_sequence(evaluation_run& run);

// The whole program: settings, "share.exe", the run sequence and the
// ranking stage. Returns the exit code: 0; 1 when best.txt could not be
// created or written completely; 2 when a setting is refused (then nothing
// runs).
int evaluate(int argc, const char* const* argv, dos::Dos& services, std::FILE* out,
             std::FILE* err);

}  // namespace evaluation
