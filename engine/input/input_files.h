// Input files: the open step that reads the header words of the
// header-bearing file types, and the save of a kept header into the header
// work file.
#pragma once

#include "engine/engine_state.h"

namespace engine {

bool open_input_files(engine_state& st);
bool save_header(engine_state& st);

}  // namespace engine
