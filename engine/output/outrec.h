// Output records rebuilt from the OUTR items (also the layouts that ADDR,
// KEYO and file type CI make).
#pragma once

#include <cstdint>

#include "engine/core/run_options.h"
#include "engine/core/settings.h"

namespace engine {

// L, the output record length for a record of record_length bytes: the sum
// of the item lengths, a to-the-end item counting what the record holds
// from its position on, the CRLF item one byte with LF line ends.
uint32_t outrec_length(const outrec_table& items, const run_options& options, uint16_t record_length);

// Writes the L = outrec_length bytes of the rebuilt record of a 16-byte
// descriptor and its record to out.
void build_outrec_record(const outrec_table& items, const run_options& options, const uint8_t* descriptor,
                         const uint8_t* record, uint8_t* out);

}  // namespace engine
