// PLACEHOLDER until the input phases land.
#include "engine/input/btrieve.h"
#include "engine/input/field_location.h"
#include "engine/input/input_files.h"
#include "engine/input/record_reading.h"
#include "engine/input/selection.h"

namespace engine {
// Answers the input steps with fixed results and opens no file: a fill yields an empty pass with
// the input used up, and the two btrieve calls answer with failure.
bool open_input_files(engine_state&) { return true; }
bool save_header(engine_state&) { return true; }
bool fill_sort_area(engine_state& st) {
  // No descriptors plus the exhausted flag together describe an input without records.
  st.descriptors_used = 0;
  st.input_exhausted = 1;
  return true;
}
bool scan_read(engine_state&, uint8_t*, uint16_t) { return true; }
frame_result frame_record(const engine_state&, const uint8_t*, uint16_t) { return {}; }
field_ref locate_field(const engine_state&, const uint8_t* record, uint16_t, uint16_t, uint16_t) {
  // The numbers passed in are ignored, so the result starts at the record's first byte.
  return {record, 0};
}
bool evaluate_selection(engine_state&) { return true; }
void compact_descriptors(engine_state&) {}
bool btrieve_open(engine_state&, const char*, uint16_t) { return false; }
// Code 620 is passed to fail with the state; btrieve_open leaves the state untouched.
bool btrieve_fill(engine_state& st) { return fail(st, 620); }
}  // namespace engine
