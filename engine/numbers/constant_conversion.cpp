// convert_constant: a condition constant, stored as text, becomes the
// encoding of its condition's key type in place, so that every later
// comparison is a plain field comparison.
//
//   I   unsigned decimal 0 to 65535 as read_number reads it (blanks before,
//       one of its terminators behind); bytes 0-1 low byte first, bytes
//       2-3 the sign extension of the 16-bit value, so that a comparison
//       with a 4-byte field reads the same number as one with 2 bytes;
//   SP  decimal text to single precision in bytes 0-3;
//   DP  decimal text to double precision in bytes 0-7, so that the
//       comparison reads a number and not the text's bytes;
//   others: the text stays as written.
// The literal_length keeps the count of characters as written.
#include "engine/numbers/constant_conversion.h"

#include <cstring>

#include "engine/numbers/decimal_number.h"
#include "engine/numbers/double_precision.h"
#include "engine/numbers/single_precision.h"

namespace engine {
namespace {

bool convert_integer(uint8_t (&literal)[kMaxLiteral], uint16_t length) {
  // read_number stops at a zero byte; a copy gives the 15-character text one.
  char text[kMaxLiteral + 1] = {};
  std::memcpy(text, literal, length);
  uint16_t value = 0;
  if (!read_number(text, value)) return false;
  const uint8_t extension = (value & 0x8000) != 0 ? 0xFF : 0x00;
  literal[0] = static_cast<uint8_t>(value & 0xFF);
  literal[1] = static_cast<uint8_t>(value >> 8);
  literal[2] = extension;
  literal[3] = extension;
  return true;
}

}  // namespace

bool convert_constant(key_type_index key_type, uint8_t (&literal)[kMaxLiteral], uint16_t literal_length) {
  const uint16_t length = literal_length < kMaxLiteral ? literal_length : kMaxLiteral;
  switch (key_type) {
    case kI: return convert_integer(literal, length);
    case kSP: {
      uint8_t bytes[4];
      if (!decimal_to_single(literal, length, bytes)) return false;
      std::memcpy(literal, bytes, sizeof bytes);
      return true;
    }
    case kDP: {
      uint8_t bytes[8];
      if (!decimal_to_double(literal, length, bytes)) return false;
      std::memcpy(literal, bytes, sizeof bytes);
      return true;
    }
    default: return true;
  }
}

}  // namespace engine
