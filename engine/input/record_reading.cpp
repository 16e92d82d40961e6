// PLACEHOLDER until record reading lands.
#include "engine/input/record_reading.h"

namespace engine {
bool fill_sort_area(engine_state& st) {
  st.descriptors_used = 0;
  st.input_exhausted = 1;
  return true;
}
bool scan_read(engine_state&, uint8_t*, uint16_t) { return true; }
frame_result frame_record(const engine_state&, const uint8_t*, uint16_t) { return {}; }
}  // namespace engine
