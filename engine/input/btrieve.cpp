// PLACEHOLDER until record-manager input lands.
#include "engine/input/btrieve.h"

namespace engine {
bool btrieve_open(engine_state&, const char*, uint16_t) { return false; }
bool btrieve_fill(engine_state& st) { return fail(st, 620); }
}  // namespace engine
