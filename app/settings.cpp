// The program's two settings: the command-line argument and the season's
// reference year.
#include <cstdlib>
#include <limits>

#include "app/decimal.h"
#include "app/evaluation.h"

namespace evaluation {

int16_t places_from_argument(const char* text) {
  const int32_t value = read_decimal(text);
  if (value > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (value < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(value);
}

int16_t places_setting(int argc, const char* const* argv) {
  if (argc > 1 && argv[1]) return places_from_argument(argv[1]);
  return kDefaultPlacesPerGroup;
}

bool season_year_setting(int& year, std::string& error) {
  year = kDefaultSeasonYear;
  const char* text = std::getenv("EVALUATE_SEASON_YEAR");
  if (!text) return true;
  int value = 0;
  size_t digits = 0;
  for (const char* p = text; *p; ++p, ++digits) {
    if (*p < '0' || *p > '9' || digits == 4) {
      digits = 0;
      break;
    }
    value = value * 10 + (*p - '0');
  }
  if (digits == 0 || value == 0) {
    error = std::string("EVALUATE_SEASON_YEAR=\"") + text +
            "\" is not a year; it must be a plain decimal year from 1 to 9999";
    return false;
  }
  year = value;
  return true;
}

bool sort_options_setting(engine::run_options& options, std::string& error) {
  options.merge = engine::merge_schedule::by_total_order;
  return dos::memory_setting(options.memory_bytes, error) && dos::threads_setting(options.threads, error);
}

}  // namespace evaluation
