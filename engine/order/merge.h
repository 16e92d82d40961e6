// Work files and their merge; the diskette pause.
#pragma once

#include "engine/engine_state.h"

namespace engine {

// Merges all work files into the output file, or with intermediate_merge
// into the X work file, which then becomes string 1.
bool merge_work_files(engine_state& st);

// "Ready to create output file" prompt and one key.
void diskette_pause(engine_state& st);

}  // namespace engine
