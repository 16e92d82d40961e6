// The constant of an INCL or OMIT condition, converted once while the
// statement is parsed into the encoding its comparison reads.
#pragma once

#include <cstdint>

#include "engine/core/limits.h"
#include "engine/core/settings.h"

namespace engine {

// Converts literal in place for its key type (I, SP, DP; the text of the
// other types stays); false when the text cannot be converted.
bool convert_constant(key_type_index key_type, uint8_t (&literal)[kMaxLiteral], uint16_t literal_length);

}  // namespace engine
