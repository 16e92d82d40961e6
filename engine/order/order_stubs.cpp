// PLACEHOLDER until the ordering phases land.
#include "engine/order/compare.h"
#include "engine/order/merge.h"
#include "engine/order/sort_pass.h"

namespace engine {
// Reads neither field nor length, so fields of different lengths also compare equal.
uint8_t compare_field(const engine_state&, uint8_t, const uint8_t*, uint16_t, const uint8_t*,
                      uint16_t) {
  return kFieldEqual;
}
record_order compare_records(const engine_state&, const uint8_t*, uint16_t, const uint8_t*,
                             uint16_t) {
  return record_order::equal;
}
void sort_pass(engine_state&) {}
// Reports success without touching the state, so work_file_count and the status stay as the caller
// left them.
bool merge_work_files(engine_state&) { return true; }
void diskette_pause(engine_state&) {}
}  // namespace engine
