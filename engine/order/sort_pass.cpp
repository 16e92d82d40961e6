// PLACEHOLDER until the in-memory sort lands.
#include "engine/order/sort_pass.h"

namespace engine {
void sort_pass(engine_state&) {}
}  // namespace engine
