// The own header of a competition file, as it is stored.
//
// A dBASE III file begins with 32 bytes: the record count (double word at
// offset 4), the header length (word at 8), the record length (word at
// 10) and the language driver (byte 29), all little-endian. Then come the
// 32-byte field descriptors (name: 11 bytes, NUL padded; type at 11;
// length at 16), ended by a byte 0Dh; the records follow the header.
//
// read_competition_header reads these as they stand and judges nothing:
// what they mean for the first run is decided in first_run_layout.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace evaluation {

struct field_descriptor {
  std::string name;  // up to 11 characters, without the padding
  char type = 0;
  uint8_t length = 0;
};

struct competition_header {
  // Bytes of the whole file.
  uint32_t file_size = 0;
  // The 32 bytes of the file header were there (else nothing below is).
  bool header_read = false;
  uint32_t record_count = 0;
  uint16_t header_length = 0;
  uint16_t record_length = 0;
  uint8_t language_driver = 0;
  // The descriptors were read up to their terminator (fields then holds
  // them in the file's order).
  bool fields_read = false;
  // The header ends before the terminator 0Dh (set when all its bytes were
  // read but none ends the descriptors).
  bool fields_unterminated = false;
  std::vector<field_descriptor> fields;
};

// Reads the header of the named file. False when it does not open (or its
// size cannot be told); the file is closed again in every case.
bool read_competition_header(dos::services& services, const char* name, competition_header& header);

}  // namespace evaluation
