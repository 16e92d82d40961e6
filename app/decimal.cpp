/*
 * Reads decimal numbers from text: read_decimal takes the digits it finds and holds them within 32
 * bits, while read_plain_year refuses whatever is not wholly a year.
 */
#include "app/decimal.h"

#include <cctype>
#include <cstddef>
#include <limits>

namespace evaluation {

int32_t read_decimal(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (std::isspace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // One above the positive maximum, so that -2147483648 can be reached. Held there after each
  // digit, value cannot overflow 64 bits.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > kLimit) value = kLimit;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

bool read_plain_year(const char* text, int& year) {
  int value = 0;
  size_t digits = 0;
  for (const char* p = text; *p; ++p, ++digits) {
    if (*p < '0' || *p > '9' || digits == 4) return false;
    value = value * 10 + (*p - '0');
  }
  // Refuses 0000, while 0050 gives 50; on failure year keeps its value.
  if (digits == 0 || value == 0) return false;
  year = value;
  return true;
}

}  // namespace evaluation
