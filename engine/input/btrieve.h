// Input of file type BT through the record manager.
#pragma once

#include "engine/engine_state.h"

namespace engine {

bool btrieve_open(engine_state& st, const char* name, uint16_t name_length);
bool btrieve_fill(engine_state& st);

}  // namespace engine
