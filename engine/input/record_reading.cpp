// Record reading: one fill of the sort area per pass.
//
// The fill walks the record chunks in order. Each read asks for all bytes
// from the fill offset to the end of the current chunk and lands there;
// scan_read then frames those bytes in place and appends one descriptor per
// record. A read ends the scan in one of four ways:
//   - short read (end of file) or end marker: the fill closes the file and
//     opens the next name of the list, whose data follows in the same chunk;
//   - the next record runs past the bytes read: the file is moved back by
//     the bytes left over, so that the record is read again at the start of
//     the next chunk (or of the next pass); records never move in memory;
//   - the descriptor table is full: the same move back, then the pass ends;
//   - the record limit is passed: the file is closed and reading ends.
//
// Invariants: every byte of a file is framed exactly once over all passes,
// so no record is lost or delivered twice; records_read and input_offset
// run on across all passes and all files of the list; a record never spans
// two chunks. A read that frames nothing fails with 245 only when it began
// at the start of a chunk (the record is longer than a whole chunk); a read
// behind a previous file's data in a partly filled chunk moves its record
// to the next chunk instead. Flagged MI slots that a read consumed count as
// progress, so a long run of them never refuses a valid file.
#include "engine/input/record_reading.h"

#include <cstdint>

#include "engine/descriptor.h"
#include "engine/input/btrieve.h"
#include "engine/input/input_files.h"
#include "engine/statements/scanner.h"

namespace engine {
namespace {

using status::kCloseInput;
using status::kNoCompleteRecord;
using status::kNoInputName;
using status::kOpenInput;
using status::kReadInput;
using status::kReposition;
using status::kSeekBypass;

// Opens the input file named tok read-only and moves it behind its
// bypassed bytes (every file of the list alike).
bool open_input(engine_state& st, const token& tok) {
  if (!take_input_name(st, tok)) return fail(st, kOpenInput);
  uint16_t handle = 0;
  if (!st.dos->open(st.file_name, dos::OpenMode::read_only, handle)) return fail(st, kOpenInput);
  st.input_handle = handle;
  st.input_open = 1;
  if (st.statement_flags[kStmtBypa]) {
    uint32_t position = 0;
    if (!st.dos->seek(handle, dos::SeekFrom::start, st.bypass_bytes, position)) return fail(st, kSeekBypass);
  }
  return true;
}

bool close_input(engine_state& st) {
  const uint16_t handle = st.input_handle;
  st.input_handle = 0;
  st.input_open = 0;
  return st.dos->close(handle) || fail(st, kCloseInput);
}

// The next name of the input specification behind the current file's.
bool next_input_name(engine_state& st, token& tok) {
  point_scanner(st, st.request->input_spec, st.request->input_spec_length);
  st.scanner.scan_position = st.input_list_position;
  if (!next_token(st, tok)) return false;
  st.input_list_position = st.scanner.scan_position;
  return true;
}

// Moves the input file back by `remaining` bytes so that they are read
// again by the next read.
bool reposition(engine_state& st, uint16_t remaining) {
  uint32_t here = 0;
  if (!st.dos->seek(st.input_handle, dos::SeekFrom::current, 0, here) || here < remaining)
    return fail(st, kReposition);
  const uint32_t target = here - remaining;
  uint32_t position = 0;
  const bool moved =
      target <= INT32_MAX
          ? st.dos->seek(st.input_handle, dos::SeekFrom::start, static_cast<int32_t>(target), position)
          : st.dos->seek(st.input_handle, dos::SeekFrom::current, -static_cast<int32_t>(remaining), position);
  if (!moved) return fail(st, kReposition);
  st.input_at_eof = 0;
  return true;
}

}  // namespace

bool scan_read(engine_state& st, uint8_t* address, uint16_t count) {
  st.record_found_in_read = 0;
  st.end_marker_seen = 0;
  const uint16_t segment = st.chunk_segment[st.fill_chunk];
  const uint8_t* const chunk_start = seg_address(st, segment, 0);
  const bool read_at_chunk_start = address == chunk_start;
  bool consumed = false;  // bytes consumed before a record (flagged MI slots)
  uint8_t* p = address;
  uint16_t left = count;
  for (;;) {
    const frame_result r = frame_record(st, p, left);
    if (r.skipped != 0) {
      p += r.skipped;
      left = static_cast<uint16_t>(left - r.skipped);
      consumed = true;
    }
    switch (r.kind) {
      case frame_kind::incomplete:
        if (st.input_at_eof) return true;  // an incomplete last record is dropped
        if (!st.record_found_in_read && !consumed && read_at_chunk_start)
          return fail(st, kNoCompleteRecord);
        return reposition(st, left);
      case frame_kind::end_of_data:
        st.end_marker_seen = 1;
        st.input_at_eof = 1;
        return true;
      case frame_kind::invalid:
        return fail(st, kNoCompleteRecord);
      case frame_kind::record:
        break;
    }
    st.record_found_in_read = 1;
    ++st.records_read;
    if (st.statement_flags[kStmtLimi] && st.records_read > st.record_limit) {
      st.limit_reached = 1;
      return true;
    }
    write_descriptor(descriptor_at(st, descriptor_count(st)), static_cast<uint16_t>(p - chunk_start),
                     segment, r.length, st.records_read, st.input_offset);
    st.input_offset += r.length;
    st.descriptors_used = static_cast<uint16_t>(st.descriptors_used + kDescriptorSize);
    p += r.length;
    left = static_cast<uint16_t>(left - r.length);
    if (st.descriptors_used >= st.descriptor_capacity) {
      st.descriptors_full = 1;
      return reposition(st, left);
    }
  }
}

bool fill_sort_area(engine_state& st) {
  st.fill_chunk = 0;
  st.fill_offset = 0;
  st.descriptors_used = 0;
  st.descriptors_full = 0;
  if (st.file_type == kBT) return btrieve_fill(st);
  if (st.input_exhausted) return true;
  // A fixed length of 0 would frame records of no bytes.
  if (fixed_length_type(st.file_type) && st.record_length == 0) return fail(st, kReadInput);

  if (!st.input_open) {
    token tok;
    if (!start_input_list(st, tok)) return fail(st, kNoInputName);
    st.input_list_position = st.scanner.scan_position;
    if (!open_input(st, tok)) return false;
  }
  for (;;) {
    const auto chunk_size = static_cast<uint16_t>(st.chunk_paragraphs[st.fill_chunk] * 16u);
    if (st.fill_offset < chunk_size) {
      const auto ask = static_cast<uint16_t>(chunk_size - st.fill_offset);
      uint8_t* const at = seg_address(st, st.chunk_segment[st.fill_chunk], st.fill_offset);
      uint16_t got = 0;
      if (!st.dos->read(st.input_handle, at, ask, got)) return fail(st, kReadInput);
      if (got < ask) st.input_at_eof = 1;
      st.fill_offset = static_cast<uint16_t>(st.fill_offset + got);
      if (!scan_read(st, at, got)) return false;
      if (st.limit_reached) {
        st.input_exhausted = 1;
        return close_input(st);
      }
      if (st.descriptors_full) return true;
      if (st.input_at_eof) {
        if (!close_input(st)) return false;
        token tok;
        if (!next_input_name(st, tok)) {
          st.input_exhausted = 1;
          return true;
        }
        st.input_at_eof = 0;
        if (!open_input(st, tok)) return false;
        continue;  // the next file's data follows in the same chunk
      }
    }
    // The chunk is full (or its rest is empty behind an end marker).
    if (++st.fill_chunk >= st.chunk_count) return true;
    st.fill_offset = 0;
  }
}

}  // namespace engine
