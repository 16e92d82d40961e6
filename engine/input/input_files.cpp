// PLACEHOLDER until the open step lands.
#include "engine/input/input_files.h"

namespace engine {
bool open_input_files(engine_state&) { return true; }
bool save_header(engine_state&) { return true; }
}  // namespace engine
