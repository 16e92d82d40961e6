// The program's settings from the environment: the season's reference
// year and the default code page of the competition files.
#include <cstdlib>

#include "app/code_page.h"
#include "app/evaluation.h"

namespace evaluation {

// An unset variable gives the default year; a rejected text returns false with year still at that
// default.
bool season_year_setting(int& year, std::string& error) {
  year = kDefaultSeasonYear;
  const char* text = std::getenv("EVALUATE_SEASON_YEAR");
  if (!text) return true;
  int value = 0;
  size_t digits = 0;
  for (const char* p = text; *p; ++p, ++digits) {
    // A fifth digit is refused like a non-digit, so value stays within 9999. Resetting digits to 0
    // marks the whole text as bad: "199x" ends with digits 0 although value is 199.
    if (*p < '0' || *p > '9' || digits == 4) {
      digits = 0;
      break;
    }
    value = value * 10 + (*p - '0');
  }
  // An empty text also arrives here with digits 0; "0000" has four digits but fails on its value.
  if (digits == 0 || value == 0) {
    error = std::string("EVALUATE_SEASON_YEAR=\"") + text +
            "\" is not a year; it must be a plain decimal year from 1 to 9999";
    return false;
  }
  year = value;
  return true;
}

bool code_page_setting(std::string& page, std::string& error) {
  page = kDefaultCodePage;
  const char* text = std::getenv("EVALUATE_CODEPAGE");
  if (!text) return true;
  std::string name = text;
  // A bare number gets the prefix, so "850" is looked up as "CP850"; an empty text stays empty
  // instead of becoming "CP".
  const bool number = !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
  if (number) name = "CP" + name;
  if (!code_page_known(name)) {
    error = std::string("EVALUATE_CODEPAGE=\"") + text +
            "\" is not a code page this system converts; give a number such as 850 or a name "
            "such as CP1252";
    return false;
  }
  page = name;
  return true;
}

bool sort_options_setting(engine::run_options& options, std::string& error) {
  options.merge = engine::merge_schedule::by_total_order;
  options.max_name_length = static_cast<uint16_t>(engine::kLongestSystemName);
  // The && stops at the first failure: the threads setting is then not read, and error keeps the
  // memory message.
  return dos::memory_setting(options.memory_bytes, error) && dos::threads_setting(options.threads, error);
}

}  // namespace evaluation
