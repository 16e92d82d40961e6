// Record reading: fills the record chunks with input records and builds a
// record_descriptor for each.
//
// fill_sort_area is one pass: every read asks for the rest of the current
// record chunk and lands there; scan_read frames the bytes of that read in
// place with frame_record and writes one descriptor per record. A record
// that runs past the end of the data read (the end of the chunk) or that
// finds the descriptor table full is left in the file: the file is moved
// back by a seek so that the next read starts with it. Files of the input
// list follow each other in the same chunk; records_read and input_offset
// run across all of them. Type BT is filled by btrieve_fill instead.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

namespace engine {

enum class frame_kind {
  record,       // a record of `length` bytes starts `skipped` bytes behind the address
  incomplete,   // the next record does not lie wholly inside the bytes given
  end_of_data,  // the file's end marker ends the data before another record completes
  invalid,      // the bytes cannot frame a record (a CI length word of 0 or 1,
                // a fixed length of 0): reading them would never progress
};
struct frame_result {
  frame_kind kind = frame_kind::incomplete;
  uint16_t length = 0;   // record length (framing included)
  uint16_t skipped = 0;  // bytes consumed before the record (MI flagged slots, PCB NULs);
                         // for incomplete, the flagged MI slots consumed before it
};

// One fill of the sort area (one pass). Statuses 213, 214, 216, 220, 227,
// 245, 322; for BT those of btrieve_fill.
bool fill_sort_area(engine_state& st);

// Frames the count bytes that one read placed at address (inside the
// current chunk st.fill_chunk). Statuses 245, 322.
bool scan_read(engine_state& st, uint8_t* address, uint16_t count);

// The framing rule of st.file_type at address with count bytes remaining.
// Reads no byte at or behind address + count.
frame_result frame_record(const engine_state& st, const uint8_t* address, uint16_t count);

// True for the file types whose records have the fixed length record_length.
bool fixed_length_type(uint16_t file_type);

}  // namespace engine
