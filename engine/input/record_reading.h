// Record reading: fills the record chunks with input records and builds a
// record_descriptor for each.
//
// fill_sort_area is one pass: every read asks for the rest of the current
// record chunk and lands there; the bytes of that read are framed in place
// by frame_record and get one descriptor per record. A record that runs
// past the end of the data read (the end of the chunk), or that finds the
// descriptor table full, is carried in the input cursor: the next read
// starts with it, at the place a fresh read of it would take. Files of the input list
// follow each other in the same chunk; records_read and input_offset run
// across all of them. Type BT is filled by btrieve_fill instead.
#pragma once

#include <cstdint>

#include "engine/core/descriptor.h"
#include "engine/core/run_context.h"
#include "engine/core/run_status.h"
#include "engine/core/settings.h"
#include "engine/core/sort_area.h"
#include "engine/input/input_cursor.h"

namespace engine {

enum class frame_kind {
  record,       // a record of `length` bytes starts `skipped` bytes behind the address
  incomplete,   // the next record does not lie wholly inside the bytes given
  end_of_data,  // the file's end marker ends the data before another record completes;
                // `length` bytes before the marker belong to no record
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
// 245, 251, 253, 254, 322 (no memory to carry a cut record); for BT those
// of btrieve_fill.
bool fill_sort_area(const run_context& run, const run_settings& settings, const sort_area& area,
                    input_cursor& input, pass_records& pass, run_status& status);

// The framing rule of the file type at address with count bytes remaining
// (text lines by the run's line ends). Reads no byte at or behind
// address + count.
frame_result frame_record(const run_settings& settings, const run_options& options, const uint8_t* address,
                          uint16_t count);

// frame_record for lines that end at CR LF (TXT, TAB, MP without
// lf_line_ends), given end_byte: the first byte 26 at or behind address
// among the count bytes, or null when there is none. The fill looks for it
// once per read instead of once per line. Reads no byte at or behind
// address + count.
frame_result frame_crlf_line(const uint8_t* address, uint16_t count, const uint8_t* end_byte);

}  // namespace engine
