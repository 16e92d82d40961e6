// The control-statement language: the statement loop, the handlers of the
// seventeen statements, the conflict check, the derived settings, the
// output-name check and the conversion of condition constants.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

namespace engine {

// Parses the request's control statements into st; ends with
// check_conflicts and derive_settings.
bool parse_statements(engine_state& st);

// Refuses forbidden pairs of marks: 10000 + 100a + b for the first pair.
bool check_conflicts(engine_state& st);

// Completes the settings that follow from the statements (242, 243, 244).
bool derive_settings(engine_state& st);

// Refuses an output name that is also an input name (211), an empty output
// name (212) and an empty input list (213); a plain sort passes at once.
bool check_output_name(engine_state& st);

// Converts a condition constant in place for its key type (I, SP, DP);
// false when it cannot be converted.
bool convert_constant(uint8_t key_type, uint8_t literal[15], uint16_t literal_length);

}  // namespace engine
