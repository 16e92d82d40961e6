// PLACEHOLDER until key comparison lands.
#include "engine/order/compare.h"

namespace engine {
uint8_t compare_field(const engine_state&, uint8_t, const uint8_t*, uint16_t, const uint8_t*, uint16_t) {
  return kFieldEqual;
}
record_order compare_records(const engine_state&, const uint8_t*, uint16_t, const uint8_t*, uint16_t) {
  return record_order::equal;
}
}  // namespace engine
