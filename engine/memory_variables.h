// ZULCOUNT.MEM and ZULSTAT.MEM: two dBASE III memory-variable files of 41
// bytes that leave the record count and the status code of a run. Each
// replaces the file of its name whole; a name held by anything but a file
// of the runner's own (a link, a folder, a pipe, another user's file) is
// left alone and counts as a failed write.
#pragma once

#include <cstdint>

#include "engine/core/run_status.h"
#include "platform/dos.h"

namespace engine {

// Writes both files from the run's status as it stands; never changes it.
// On a failure prints "Error writing dBASEIII memory variables" and stops.
void write_memory_variables(dos::services& dos, const run_status& status);

// The 41 bytes of one memory variable.
void build_memory_variable(const char* name, uint32_t value, uint8_t out[41]);

// Exact IEEE 754 double of an unsigned 32-bit value, little-endian.
void unsigned_to_double_le(uint32_t value, uint8_t out[8]);

}  // namespace engine
