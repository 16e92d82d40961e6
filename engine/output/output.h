// Output files and record writing through the output buffer.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

namespace engine {

bool write_output(engine_state& st);
// Appends the record of a 16-byte descriptor; false when it does not fit.
bool append_record(engine_state& st, const uint8_t* descriptor);
bool flush_output(engine_state& st);
bool copy_header(engine_state& st);
bool write_trailer(engine_state& st);
bool update_record_count(engine_state& st);

}  // namespace engine
