// PLACEHOLDER until record writing lands.
#include "engine/output/output.h"

namespace engine {
bool write_output(engine_state&) { return true; }
bool append_record(engine_state&, const uint8_t*) { return true; }
bool flush_output(engine_state&) { return true; }
bool copy_header(engine_state&) { return true; }
bool write_trailer(engine_state&) { return true; }
bool update_record_count(engine_state&) { return true; }
}  // namespace engine
