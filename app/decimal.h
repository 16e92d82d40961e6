// Decimal numbers read the way C's atoi reads them: leading white space is
// skipped, an optional sign and the digits behind it are taken, anything
// else ends the number, and no digits give 0. Unlike atoi, a value beyond
// the 32-bit range is held at its limit instead of being undefined.
#pragma once

#include <cstdint>

namespace evaluation {

int32_t read_decimal(const char* text);

}  // namespace evaluation
