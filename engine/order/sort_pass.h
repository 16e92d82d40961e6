// The in-memory sort of one pass's descriptor table.
#pragma once

#include "engine/engine_state.h"

namespace engine {

void sort_pass(engine_state& st);

}  // namespace engine
