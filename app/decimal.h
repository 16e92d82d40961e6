// Decimal numbers read the way C's atoi reads them: white space in front
// is passed over, then a sign may come, then the digits count up to the
// first other character; without digits the value is 0. Unlike atoi, a value beyond
// the 32-bit range is held at its limit instead of being undefined.
#pragma once

#include <cstdint>

namespace evaluation {

int32_t read_decimal(const char* text);

// A plain decimal year: one to four digits and nothing else, 1 to 9999.
// False for anything else (year is then left as it was).
bool read_plain_year(const char* text, int& year);

}  // namespace evaluation
