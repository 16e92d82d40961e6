// dBASE III memory-variable file of one numeric variable, 41 bytes:
//   0 11 name, zero padded   11 1 CEh (numeric)   12 4 19 00 B7 75
//  16  1 width 10            17 1 decimals 0      18 14 zero
//  32  8 IEEE 754 double, little-endian           40 1 1Ah
#include "engine/memory_variables.h"

#include <cstring>

#include "engine/core/limits.h"
#include "platform/file_handle.h"

namespace engine {

void unsigned_to_double_le(uint32_t value, uint8_t out[8]) {
  std::memset(out, 0, 8);
  if (value == 0) return;
  int k = 31;
  while (!(value & (1u << k))) --k;
  const uint64_t exponent = 1023u + static_cast<unsigned>(k);
  const uint64_t below = value & ((1ull << k) - 1);
  const uint64_t fraction = below << (52 - k);
  const uint64_t bits = (exponent << 52) | fraction;
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

void build_memory_variable(const char* name, uint32_t value, uint8_t out[41]) {
  std::memset(out, 0, 41);
  std::memcpy(out, name, std::strlen(name) < 11 ? std::strlen(name) : 10);
  out[11] = 0xCE;
  out[12] = 0x19;
  out[13] = 0x00;
  out[14] = 0xB7;
  out[15] = 0x75;
  out[16] = 10;
  out[17] = 0;
  unsigned_to_double_le(value, out + 32);
  out[40] = kEndOfFileByte;
}

namespace {

// The file is a name the engine makes up: what holds it must be a file of
// the runner's own (or nothing); a link, a folder, a pipe or another
// user's file there is left alone and the file not written. It is written
// whole as a temporary and then put in place of the old one, so a reader
// finds the old or the new 41 bytes, never a part.
bool write_one(dos::services& dos, const char* file, const char* name, uint32_t value) {
  uint8_t bytes[41];
  build_memory_variable(name, value, bytes);
  if (dos.examine(file) == dos::services::name_use::other) return false;
  uint16_t temporary = 0;
  if (!dos.create_temporary(file, temporary)) return false;
  dos::file_handle handle(dos, temporary);
  uint16_t written = 0;
  if (!dos.write(handle.get(), bytes, sizeof bytes, written) || written != sizeof bytes) return false;
  bool closed = true;
  return dos.commit_temporary(handle.release(), closed);
}

}  // namespace

void write_memory_variables(dos::services& dos, const run_status& status) {
  if (!write_one(dos, "ZULCOUNT.MEM", "ZULCOUNT", status.records_written) ||
      !write_one(dos, "ZULSTAT.MEM", "ZULSTAT", status.code)) {
    static const char kMessage[] = "Error writing dBASEIII memory variables";
    dos.console_write(kMessage, sizeof kMessage - 1);
  }
}

}  // namespace engine
