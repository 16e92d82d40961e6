// Output files and record writing through the output buffer.
//
// write_output is the output phase of one pass: it creates the destination
// named in file_name when create_output is set (210), writes the kept or
// OUTF header when copy_header_pending is set, appends the records of the
// pass in descriptor order, flushes, and with last_pass finishes the file
// (trailer and record count for the output file, not for a work file) and
// closes it (307). The merge uses append_record, flush_output, copy_header,
// write_trailer and update_record_count on its own destination.
//
// The output buffer is the first output_buffer_size bytes of the sort area;
// output_buffer_fill bytes of it are in use. copy_header uses the whole
// buffer and must be called while it is empty (right after the create).
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

namespace engine {

// The output phase of one pass.
bool write_output(engine_state& st);

// Appends the record of a 16-byte descriptor in the form the destination
// needs: a work-file record (to_work_file), the OUTR rebuild, an MI record
// without its slot's first two bytes, or the record as read. False, with
// nothing appended and no status stored, when it does not fit into the
// rest of the buffer; on success records_written grows by 1.
bool append_record(engine_state& st, const uint8_t* descriptor);

// Writes the used part of the output buffer to output_handle with one
// write and empties the buffer (240).
bool flush_output(engine_state& st);

// Writes the OUTF header (247, 303), or copies the header work file to
// the output file through the output buffer (301 to 304).
bool copy_header(engine_state& st);

// Writes the trailer of the file type, or the CR padding with OUTF (321).
bool write_trailer(engine_state& st);

// Stores records_written in the header's count field for CR (or OUTF),
// DBI and DB3 (319).
bool update_record_count(engine_state& st);

// Bytes still free in the output buffer.
inline uint32_t output_space(const engine_state& st) {
  return st.output_buffer_fill < st.output_buffer_size
             ? static_cast<uint32_t>(st.output_buffer_size - st.output_buffer_fill)
             : 0;
}

}  // namespace engine
