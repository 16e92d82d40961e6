// PLACEHOLDER until field location lands.
#include "engine/input/field_location.h"

namespace engine {
field_ref locate_field(const engine_state&, const uint8_t* record, uint16_t, uint16_t, uint16_t) {
  return {record, 0};
}
}  // namespace engine
