// PLACEHOLDER until the statement handlers land.
#include "engine/statements/statements.h"

namespace engine {
bool parse_statements(engine_state& st) { return check_conflicts(st) && derive_settings(st); }
bool check_conflicts(engine_state&) { return true; }
bool derive_settings(engine_state&) { return true; }
bool check_output_name(engine_state&) { return true; }
bool convert_constant(uint8_t, uint8_t*, uint16_t) { return true; }
}  // namespace engine
