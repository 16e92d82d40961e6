// Record selection by the INCL or OMIT condition table, and compaction of
// the descriptor table.
#pragma once

#include "engine/engine_state.h"

namespace engine {

bool evaluate_selection(engine_state& st);
void compact_descriptors(engine_state& st);

}  // namespace engine
