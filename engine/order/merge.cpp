// PLACEHOLDER until the merge lands.
#include "engine/order/merge.h"

namespace engine {
bool merge_work_files(engine_state&) { return true; }
void diskette_pause(engine_state&) {}
}  // namespace engine
