// The own header of a competition file, as far as its first sort run
// needs it.
//
// The first run takes a WKN<n>.dbf for records of 138 bytes that follow
// 866 bytes of header, and reads the bytes of six of its fields at fixed
// positions: NAME C(25) at 2-26, JAHRGANG N(4) at 27-30, VEREIN C(25) at
// 32-56, the last byte of ORT C(18) at 88, PUNKTE N(3) at 89-91 and
// WERTUNG C(1) at 92 (byte 1 is the deletion mark). Files written by other
// dBASE programs hold these fields behind a header of another length (the
// standard one is 865 bytes), or in another order, or among other fields.
//
// Before the run, the file's dBASE III header is read: the header length
// (word at offset 8), the record length (word at offset 10), the language
// driver (byte 29), all little-endian, and the 32-byte field descriptors
// from byte 32 up to the byte 0Dh that ends them (name: 11 bytes, NUL
// padded; type at 11; length at 16). A field's position follows from the
// lengths of the fields before it, behind the deletion mark. From them:
//   - a file that does not open or is shorter than 32 bytes is run as
//     designed (the engine then reports its own status);
//   - a header length too small to be a dBASE header (below 65 bytes: the
//     32-byte file header, one field descriptor, the terminator) refuses
//     the competition;
//   - when the descriptors cannot be read (the file ends or a read fails
//     inside the header), records of 138 bytes are run as designed, behind
//     the file's header length, and any other record length is refused;
//   - otherwise each of the six fields must be there with its name, type
//     and length, and the record length must be what the fields make;
//     else the competition is refused, naming the field or the length
//     that does not fit. The fields' positions decide the run: at the
//     designed positions in 138-byte records the run is the designed one
//     (only the header length may differ); anywhere else the run reads the
//     same bytes from where the fields stand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace evaluation {

constexpr uint16_t kDesignedHeaderLength = 866;
constexpr uint16_t kDesignedRecordLength = 138;
constexpr uint16_t kSmallestHeaderLength = 65;

struct field_descriptor {
  std::string name;  // up to 11 characters, without the padding
  char type = 0;
  uint8_t length = 0;
};

struct competition_header {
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

// Reads the header of the named file. False when it does not open or
// holds fewer than 32 bytes; the file is closed again in every case.
bool read_competition_header(dos::services& services, const char* name, competition_header& header);

// The 1-based record positions of the fields the first run reads.
struct field_positions {
  uint16_t name = 2;     // NAME, 25 bytes
  uint16_t year = 27;    // JAHRGANG, 4 bytes
  uint16_t club = 32;    // VEREIN, 25 bytes
  uint16_t place = 71;   // ORT, 18 bytes (its last byte is part of a sort key)
  uint16_t points = 89;  // PUNKTE, 3 bytes
  uint16_t rating = 92;  // WERTUNG, 1 byte
  bool operator==(const field_positions&) const = default;
};

// How the first run of a competition goes.
struct first_run_layout {
  bool refused = false;
  std::string reason;                              // why it is refused
  uint16_t bypass = kDesignedHeaderLength;         // header bytes the run skips
  uint16_t record_length = kDesignedRecordLength;  // bytes per record
  field_positions positions;
  // The designed run: 138-byte records with the fields at their designed
  // positions (only the bypass may differ).
  bool designed() const { return record_length == kDesignedRecordLength && positions == field_positions{}; }
};

// The layout for a file whose header was read (header null: not read).
first_run_layout layout_of(const competition_header* header);

}  // namespace evaluation
