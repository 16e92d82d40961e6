// Field location: the bytes of a field given by position and length, or by
// its number #n among the delimited fields (length 0), in one record.
#pragma once

#include <cstdint>

#include "engine/core/settings.h"

namespace engine {

struct field_ref {
  const uint8_t* address;
  uint16_t length;
};

// Never reads outside the record: a positioned field is clipped to the
// record at both ends.
field_ref locate_field(const run_settings& settings, const uint8_t* record, uint16_t record_length,
                       uint16_t position, uint16_t length);

}  // namespace engine
