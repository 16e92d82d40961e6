// The output phase and record writing.
//
// Records go from where they lie (a record chunk, or a merge block) into
// the output buffer once, in the form the destination needs, and the buffer
// goes to the file with one write per filling. append_record picks the
// first form that applies:
//
//   to_work_file  work-file record: length n (16 bits), record_rrn and
//                 record_rba (32 bits each, bytes 4..13 of the descriptor),
//                 then the n bytes as read; never reformatted
//   OUTR mark     the record rebuilt from the outrec_table (outrec.cpp)
//   file type MI  the slot from its third byte: its length word w (low byte
//                 first) and w bytes behind it, w + 2 bytes in all
//   otherwise     the record_length bytes as read, framing included
//
// An MI length word that claims more bytes than its slot holds is written
// as it stands, with blanks for the bytes behind the slot; a slot too short
// to hold the word gives a word of 0. Nothing outside the record is read.
//
// A record that does not fit makes append_record answer false with the
// buffer unchanged; write_output then flushes and tries once more, and a
// record that does not fit into the empty buffer fails the run (306).
#include "engine/output/output.h"

#include <cstring>

#include "engine/bytes.h"
#include "engine/descriptor.h"
#include "engine/output/outrec.h"

namespace engine {

namespace {

// Appends an MI record: the slot without its first two bytes, cut to the
// length word found there plus 2.
bool append_mi_record(engine_state& st, const uint8_t* descriptor) {
  const uint16_t slot_length = d_length(descriptor);
  const uint8_t* slot = d_record(st, descriptor);
  const uint16_t word = slot_length >= 4 ? load_le16(slot + 2) : 0;
  const uint32_t need = static_cast<uint32_t>(word) + 2;
  if (need > output_space(st)) return false;
  uint8_t* out = seg_address(st, st.area_segment, st.output_buffer_fill);
  if (slot_length >= 4) {
    const uint32_t inside = need < slot_length - 2u ? need : slot_length - 2u;
    std::memcpy(out, slot + 2, inside);
    if (inside < need) std::memset(out + inside, ' ', need - inside);
  } else {
    store_le16(out, 0);
  }
  st.output_buffer_fill = static_cast<uint16_t>(st.output_buffer_fill + need);
  ++st.records_written;
  return true;
}

}  // namespace

bool append_record(engine_state& st, const uint8_t* descriptor) {
  if (st.to_work_file) {
    const uint16_t n = d_length(descriptor);
    const uint32_t need = static_cast<uint32_t>(n) + kWorkRecordPrefix;
    if (need > output_space(st)) return false;
    uint8_t* out = seg_address(st, st.area_segment, st.output_buffer_fill);
    std::memcpy(out, descriptor + desc::length, kWorkRecordPrefix);
    std::memcpy(out + kWorkRecordPrefix, d_record(st, descriptor), n);
    st.output_buffer_fill = static_cast<uint16_t>(st.output_buffer_fill + need);
    ++st.records_written;
    return true;
  }
  if (st.statement_flags[kStmtOutr]) return build_outrec_record(st, descriptor);
  if (st.file_type == kMI) return append_mi_record(st, descriptor);

  const uint16_t n = d_length(descriptor);
  if (n > output_space(st)) return false;
  std::memcpy(seg_address(st, st.area_segment, st.output_buffer_fill), d_record(st, descriptor), n);
  st.output_buffer_fill = static_cast<uint16_t>(st.output_buffer_fill + n);
  ++st.records_written;
  return true;
}

bool flush_output(engine_state& st) {
  const uint16_t fill = st.output_buffer_fill;
  if (fill == 0) return true;  // nothing to write; a write of 0 bytes is no write
  uint16_t written = 0;
  if (!st.dos->write(st.output_handle, seg_address(st, st.area_segment, 0), fill, written) ||
      written != fill)
    return fail(st, status::kWriteOutput);
  st.output_buffer_fill = 0;
  return true;
}

bool write_output(engine_state& st) {
  if (st.create_output) {
    st.create_output = 0;
    uint16_t handle = 0;
    if (!st.dos->create(st.file_name, handle)) return fail(st, status::kCreateDestination);
    st.output_handle = handle;
    if (st.copy_header_pending) {
      if (!copy_header(st)) return false;
      st.copy_header_pending = 0;
    }
  }

  const uint16_t count = descriptor_count(st);
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* d = descriptor_at(st, i);
    if (append_record(st, d)) continue;
    if (!flush_output(st)) return false;
    if (!append_record(st, d)) return fail(st, status::kRecordExceedsBuffer);
  }
  if (!flush_output(st)) return false;

  if (st.last_pass) {
    if (st.work_file_count == 0) {
      if (!write_trailer(st)) return false;
      if (!update_record_count(st)) return false;
    }
    const uint16_t handle = st.output_handle;
    st.output_handle = 0;  // the handle is gone whether or not the close succeeds
    if (!st.dos->close(handle)) return fail(st, status::kCloseDestination);
  }
  return true;
}

}  // namespace engine
