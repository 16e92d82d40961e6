// The program's settings from the environment: the season's reference
// year and the default code page of the competition files.
#include <cstdlib>

#include "app/code_page.h"
#include "app/decimal.h"
#include "app/evaluation.h"
#include "engine/run_options_environment.h"

namespace evaluation {

bool season_year_setting(int& year, std::string& error) {
  year = kDefaultSeasonYear;
  const char* text = std::getenv("EVALUATE_SEASON_YEAR");
  // Only an unset variable keeps the default silently; one set to an empty text still goes through
  // the check below.
  if (!text) return true;
  if (!read_plain_year(text, year)) {
    error = std::string("EVALUATE_SEASON_YEAR=\"") + text +
            "\" is not a year; it must be a plain decimal year from 1 to 9999";
    return false;
  }
  return true;
}

bool code_page_setting(std::string& page, std::string& error) {
  page = kDefaultCodePage;
  const char* text = std::getenv("EVALUATE_CODEPAGE");
  if (!text) return true;
  std::string name = text;
  // Digits alone get the prefix, so "850" is looked up as "CP850"; an empty text is excluded and
  // looked up as it stands.
  const bool number = !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
  if (number) name = "CP" + name;
  if (!code_page_known(name)) {
    error = std::string("EVALUATE_CODEPAGE=\"") + text +
            "\" is not a code page this system converts; give a number such as 850 or a name "
            "such as CP1252";
    return false;
  }
  // Assigned only after the lookup succeeded: on a refusal the caller's page still holds the
  // default.
  page = name;
  return true;
}

// Separates a page that was set, even to the default's own name, from one left unset; the result
// of code_page_setting alone cannot show this.
bool code_page_chosen() { return std::getenv("EVALUATE_CODEPAGE") != nullptr; }

bool sort_options_setting(engine::run_options& options, std::string& error) {
  // Both values are in place before the environment is read into the same options. first_run later
  // measures its control text against the limit engine::longest_text gives for them.
  options.max_name_length = static_cast<uint16_t>(engine::kLongestSystemName);
  options.tune_process_allocator = true;  // the process is the evaluation's alone
  return engine::options_from_environment(options, error);
}

}  // namespace evaluation
