/*
 * Turns argv into a command_line or a reason for refusing it, and builds the texts of --help and
 * --version. read_command_line walks the arguments once: read_option takes the options, and the
 * remaining arguments must pass is_places_number before places_from_argument converts the first of
 * them. Options that take a value go through option_value, which may move the shared index i past
 * a separate value, so the loop never sees that value as an argument of its own. The report
 * options come from kReports, which also feeds the synopsis and the help lines.
 */
#include "app/command_line.h"

#include <cstring>
#include <limits>
#include <vector>

#include "app/decimal.h"
#include "app/report_table.h"

#ifndef SORTRUN_VERSION
#error "SORTRUN_VERSION must be defined by the build"
#endif

namespace evaluation {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// An option with a value, as "--name FILE" or "--name=FILE". Advances i
// past a separate value. False with error set when the value is missing.
bool option_value(int argc, const char* const* argv, int& i, const char* name, std::string& value,
                  std::string& error, bool& matched) {
  // There are three outcomes: true with matched unset (another option, i untouched), true with
  // matched set (value filled), and false (this option, but without a usable value).
  const char* arg = argv[i];
  const size_t length = std::strlen(name);
  matched = false;
  if (std::strncmp(arg, name, length) != 0) return true;
  if (arg[length] == '=') {
    matched = true;
    value = arg + length + 1;
  } else if (arg[length] == '\0') {
    matched = true;
    if (i + 1 >= argc) {
      error = std::string(name) + " needs a file name";
      return false;
    }
    // The next argument is taken whatever it looks like, so a file name may begin with a dash.
    value = argv[++i];
  } else {
    // The name is only a prefix of a longer option: "--csv" tried on "--csv-excel" finds '-' at
    // arg[5] and leaves the argument for a later comparison.
    return true;
  }
  // Catches "--csv=" as well as a separate empty argument.
  if (value.empty()) {
    error = std::string(name) + " needs a file name";
    return false;
  }
  return true;
}

}  // namespace

bool is_places_number(const char* text) {
  const char* p = text;
  while (blank(*p)) ++p;
  // Digits must follow the sign directly: " -5 " passes, "- 5" does not.
  if (*p == '+' || *p == '-') ++p;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  // Without a digit there is no number, which refuses "", "+" and a text of blanks.
  if (p == digits) return false;
  while (blank(*p)) ++p;
  return *p == '\0';
}

int16_t places_from_argument(const char* text) {
  const int32_t value = read_decimal(text);
  // Compared in 32 bits before narrowing: 40000 becomes 32767, where a bare cast would wrap it to
  // -25536.
  if (value > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (value < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(value);
}

namespace {

// What one option on the command line did.
enum class option_result : uint8_t { taken, finished, failed };

// Reads the option at argv[i] (advancing i past a separate value).
option_result read_option(int argc, const char* const* argv, int& i, command_line& line, std::string& error) {
  const char* arg = argv[i];
  if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
    line.what = command_line::action::help;
    // Stops the reading at once: arguments behind --help or --version are not looked at, while a
    // mistake before them has already refused the line.
    return option_result::finished;
  }
  if (std::strcmp(arg, "--version") == 0) {
    line.what = command_line::action::version;
    return option_result::finished;
  }
  bool matched = false;
  for (const report_type& report : kReports) {
    // report.file is a pointer to a member of command_line, so each table row names the string its
    // option fills. A repeated option overwrites the earlier value.
    if (!option_value(argc, argv, i, report.option, line.*report.file, error, matched))
      return option_result::failed;
    if (matched) return option_result::taken;
  }
  if (!option_value(argc, argv, i, "--import", line.import_source, error, matched))
    return option_result::failed;
  if (matched) return option_result::taken;
  if (std::strcmp(arg, "--force") == 0 || std::strcmp(arg, "--import-only") == 0) {
    (arg[2] == 'f' ? line.import_force : line.import_only) = true;
    return option_result::taken;
  }
  std::string year;
  if (!option_value(argc, argv, i, "--season", year, error, matched)) {
    // Replaces option_value's message, which speaks of a file name.
    error = "--season needs a year";
    return option_result::failed;
  }
  // --season is the last option tried, so an argument still unmatched here is unknown.
  if (!matched) {
    error = std::string("unknown option '") + arg + "'";
    return option_result::failed;
  }
  if (!read_plain_year(year.c_str(), line.season_year)) {
    error = "--season " + year + ": not a year; give a plain decimal year from 1 to 9999";
    return option_result::failed;
  }
  return option_result::taken;
}

}  // namespace

bool read_command_line(int argc, const char* const* argv, command_line& line, std::string& error) {
  line = command_line{};
  bool options_end = false;
  bool places_given = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i] ? argv[i] : "";
    // A dash before a digit is a negative number, so "-5" is an operand even without "--" before
    // it. A lone "-" counts as an option and is refused as unknown.
    const bool looks_like_option = arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
    if (!options_end && looks_like_option) {
      if (std::strcmp(arg, "--") == 0) {
        options_end = true;
        continue;
      }
      const option_result read = read_option(argc, argv, i, line, error);
      if (read == option_result::failed) return false;
      if (read == option_result::finished) return true;
      continue;
    }
    if (!is_places_number(arg)) {
      error = std::string("'") + arg + "' is not a number of places per group";
      return false;
    }
    // The first operand decides: "7 9" gives 7 places, and the 9 only has to be a number.
    if (!places_given) line.places_per_group = places_from_argument(arg);
    places_given = true;
  }
  // Tested after the loop because --force and --import-only may stand before --import. When both
  // lack it, the message names --force.
  if (line.import_source.empty() && (line.import_force || line.import_only)) {
    error = std::string(line.import_force ? "--force" : "--import-only") + " goes with --import FILE";
    return false;
  }
  return true;
}

namespace {

// The synopsis's words, wrapped below "Usage: evaluate" before column 80.
std::string synopsis() {
  // "Usage: evaluate" and one blank are 16 characters, so continued lines start under the first
  // word.
  const std::string indent(16, ' ');
  std::vector<std::string> words = {"[--season YEAR]"};
  for (const report_type& report : kReports) words.push_back(std::string("[") + report.option + " FILE]");
  words.push_back("[--import FILE [--force] [--import-only]]");
  words.push_back("[PLACES]");
  std::string text = "Usage: evaluate";
  size_t line_start = 0;
  for (const std::string& word : words) {
    // Counts the current line, the blank and the word; a line that would reach 80 characters is
    // broken first, which keeps wrapped lines within 79.
    if (text.size() - line_start + 1 + word.size() >= 80) {
      text += "\n";
      line_start = text.size();
      text += indent + word;
    } else {
      text += " " + word;
    }
  }
  return text + "\n";
}

// An option's lines of --help: its description from column 18, or two
// blanks behind a longer option; a continued description below it.
std::string option_help(const std::string& option, const char* help) {
  const std::string indent(17, ' ');
  std::string text = "  " + option;
  // "  --csv FILE" has 12 characters and gets 5 blanks; "  --csv-excel FILE" has 18 and gets the
  // two.
  text += text.size() < indent.size() ? std::string(indent.size() - text.size(), ' ') : "  ";
  for (const char* c = help; *c != '\0'; ++c) {
    text += *c;
    // The indent follows every line feed, so a help text should not end in one: that would add a
    // line of blanks.
    if (*c == '\n') text += indent;
  }
  return text + "\n";
}

}  // namespace

std::string usage_text() {
  std::string reports;
  // A new row in kReports appears here, in the synopsis and in read_option by itself; the other
  // options are written out in each of these places and must be kept in step by hand.
  for (const report_type& report : kReports)
    reports += option_help(std::string(report.option) + " FILE", report.help);
  return synopsis() +
         "       evaluate --help | --version\n"
         "\n"
         "Evaluates the season in the current directory: sorts the competition files\n"
         "WKN<n>.dbf into S<n>.t, merges them into sorted.w and sorted.m, and ranks\n"
         "the athletes of each year group by their best four results, on the screen\n"
         "and in best.txt.\n"
         "\n"
         "  PLACES         athletes listed per year group (default 5)\n"
         "  --season YEAR  the season's year, which sets the year groups (default\n"
         "                 EVALUATE_SEASON_YEAR, else 2001)\n" +
         reports +
         "  --import FILE  first make the competition files from a workbook (xlsx, ods,\n"
         "                 a sheet per competition) or from CSV files WKN<n>.csv (one\n"
         "                 file or their folder)\n"
         "  --force        let --import replace competition files that are there\n"
         "  --import-only  stop after the import\n"
         "  --help         show this text\n"
         "  --version      show the version\n"
         "\n"
         "Settings: EVALUATE_SEASON_YEAR, EVALUATE_CODEPAGE, SORTRUN_FREE_PARAGRAPHS.\n"
         "Exit status: 0 success, 1 a run failed or a report is incomplete, 2 refused.\n"
         "See evaluate(1).\n";
}

std::string version_text() { return std::string("evaluate ") + SORTRUN_VERSION + "\n"; }

}  // namespace evaluation
