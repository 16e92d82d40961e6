// Key comparison: compare_field for the sixteen key types, compare_records
// key by key.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

namespace engine {

enum field_result : uint8_t { kFieldEqual = 0, kFieldGreater = 1, kFieldLess = 2 };
enum class record_order : int8_t { before = -1, equal = 0, after = 1 };

uint8_t compare_field(const engine_state& st, uint8_t key_type, const uint8_t* a, uint16_t a_length,
                      const uint8_t* b, uint16_t b_length);

record_order compare_records(const engine_state& st, const uint8_t* a, uint16_t a_length,
                             const uint8_t* b, uint16_t b_length);

}  // namespace engine
