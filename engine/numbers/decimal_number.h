// Unsigned decimal numbers as the statement language writes them.
//
// The reading starts at a token's first character and runs on past the
// token until a terminator ends it, so that 138) and 138, read 138 while
// 138x and a number followed by a line feed fail, unless the text's lines
// end at LF (lf_ends, the option of LF line ends), where LF ends a number
// as CR does. Blanks (20h) before the first digit are skipped. The caller's text ends in a zero byte, which
// bounds every reading.
#pragma once

#include <cstdint>

namespace engine {

// 16 bits; terminators: comma, ")", CR, blank and the zero byte. On
// failure value is 0 when no digit begins the text or the number overflows,
// else the value of the digits read before the character that stopped it.
bool read_number(const char* text, uint16_t& value, bool lf_ends = false);

// 32 bits; terminators: comma, ")", CR and blank, not the zero byte, so a
// number at the very end of the text fails. 2^32 or more fails with 0.
bool read_long_number(const char* text, uint32_t& value, bool lf_ends = false);

}  // namespace engine
