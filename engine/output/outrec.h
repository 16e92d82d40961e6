// Output record reformatting from the outrec_table.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

namespace engine {

// Appends the reformatted record of a descriptor to the output buffer;
// false when it does not fit into the rest of the buffer.
bool build_outrec_record(engine_state& st, const uint8_t* descriptor);

// Sum of the item lengths of one record (to-end items computed for it).
uint32_t outrec_length(const engine_state& st, uint16_t record_length);

}  // namespace engine
