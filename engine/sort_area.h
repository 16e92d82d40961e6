// The sort area: one block of paragraphs cut into the output buffer, up to
// ten record chunks of at most 4,095 paragraphs, and the descriptor table.
#pragma once

#include "engine/engine_state.h"

namespace engine {

// Obtains and lays out the area (222, 225, 316).
bool allocate_sort_area(engine_state& st);

}  // namespace engine
