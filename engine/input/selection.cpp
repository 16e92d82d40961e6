// PLACEHOLDER until selection lands.
#include "engine/input/selection.h"

namespace engine {
bool evaluate_selection(engine_state&) { return true; }
void compact_descriptors(engine_state&) {}
}  // namespace engine
