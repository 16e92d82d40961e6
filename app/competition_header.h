// The own header of a competition file, as far as its first sort run
// needs it.
//
// The first run takes a WKN<n>.dbf for records of 138 bytes that follow
// 866 bytes of header. Files written by other dBASE programs hold the same 26 fields
// behind a header of another length (the standard one is 865 bytes), and
// some files hold other fields altogether. Before the run, the file's own
// 32-byte dBASE III header is read: the header length (word at offset 8),
// the record length (word at offset 10) and the language driver (byte 29),
// all little-endian. From them:
//   - a file that does not open or is shorter than 32 bytes is run as
//     designed (the engine then reports its own status);
//   - records of 138 bytes behind 866 header bytes are run as designed;
//   - records of 138 bytes behind a header of another length that can
//     hold a dBASE header (at least 65 bytes: the 32-byte file header, one
//     field descriptor, the terminator) skip that header length instead;
//   - any other record length, or a header length too small to be one,
//     refuses the competition: it gets no run.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos.h"

namespace evaluation {

constexpr uint16_t kDesignedHeaderLength = 866;
constexpr uint16_t kDesignedRecordLength = 138;
constexpr uint16_t kSmallestHeaderLength = 65;

struct competition_header {
  uint16_t header_length = 0;
  uint16_t record_length = 0;
  uint8_t language_driver = 0;
};

// Reads the first 32 bytes of the named file. False when it does not open
// or holds fewer bytes; the file is closed again in every case.
bool read_competition_header(dos::services& services, const char* name, competition_header& header);

// How the first run of a competition goes.
struct first_run_layout {
  bool refused = false;
  uint16_t bypass = kDesignedHeaderLength;  // header bytes the run skips
  std::string reason;                       // why it is refused
};

// The layout for a file whose header was read (header null: not read).
first_run_layout layout_of(const competition_header* header);

}  // namespace evaluation
