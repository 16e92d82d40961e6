// The command line of evaluate.
//
//   evaluate [--season YEAR] [--html FILE] [--csv FILE] [--xlsx FILE]
//            [--csv-excel FILE] [--import FILE [--force] [--import-only]]
//            [--] [PLACES]
//   evaluate --help | --version
//
// PLACES, the number of athletes listed per year group, must be a decimal
// number: an optional sign and digits, blanks or tabs around them allowed.
// It is read like C's atoi and held within 16 bits; a negative number
// lists no athletes, like 0. Operands after the first are looked at only
// to see that they are numbers. Anything else (a word, an unknown option,
// an option without its FILE, a --season that is not a plain year from 1
// to 9999) refuses the whole line, so that the caller can stop before any
// file is touched.
#pragma once

#include <cstdint>
#include <string>

namespace evaluation {

constexpr int16_t kDefaultPlacesPerGroup = 5;

struct command_line {
  enum class action { evaluate, help, version };
  action what = action::evaluate;
  int16_t places_per_group = kDefaultPlacesPerGroup;
  std::string html_file;       // empty: no HTML page
  std::string csv_file;        // empty: no CSV table
  std::string xlsx_file;       // empty: no spreadsheet
  std::string excel_csv_file;  // empty: no CSV table for spreadsheet programs
  int season_year = 0;         // 0: not given (the setting or the default holds)
  // --import: the workbook, CSV file or folder of CSV files that the
  // competition files are made from first (empty: none); --force lets it
  // replace them, --import-only stops after it.
  std::string import_source;
  bool import_force = false;
  bool import_only = false;
};

// Reads argv[1..argc). False, with the reason in error, when the line is
// refused.
bool read_command_line(int argc, const char* const* argv, command_line& line, std::string& error);

// True when the text is a number in the sense above.
bool is_places_number(const char* text);

// places_per_group from a number, read as C's atoi reads it: leading white
// space, an optional sign, the digits behind it. Values beyond the 16-bit
// range are held at its limits.
int16_t places_from_argument(const char* text);

// The texts of --help and --version, each ending in a line feed.
std::string usage_text();
std::string version_text();

}  // namespace evaluation
