// PLACEHOLDER until reformatting lands.
#include "engine/output/outrec.h"

namespace engine {
bool build_outrec_record(engine_state&, const uint8_t*) { return true; }
uint32_t outrec_length(const engine_state&, uint16_t) { return 0; }
}  // namespace engine
