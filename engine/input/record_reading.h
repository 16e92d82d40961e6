// Record reading: fills the record chunks with input records and builds a
// record_descriptor for each.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

namespace engine {

enum class frame_kind { record, incomplete, end_of_data };
struct frame_result {
  frame_kind kind = frame_kind::incomplete;
  uint16_t length = 0;   // record length (framing included)
  uint16_t skipped = 0;  // bytes consumed before the record (MI slots, PCB NULs)
};

// One fill of the sort area (one pass).
bool fill_sort_area(engine_state& st);

// Frames the count bytes one read placed at address.
bool scan_read(engine_state& st, uint8_t* address, uint16_t count);

// The framing rule of st.file_type at address with count bytes remaining.
frame_result frame_record(const engine_state& st, const uint8_t* address, uint16_t count);

}  // namespace engine
