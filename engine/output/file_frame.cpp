// What frames the records of an output file: the header at its start, the
// trailer at its end and the record count in its header.
//
// Header (copy_header), right after the output file is created:
//   OUTF mark  six bytes: the output record length high byte first (the
//              record_length, or with the OUTR mark the sum of the item
//              lengths; a to-the-end item has no fixed length: 247), a zero
//              word, and a zero count word that update_record_count fills
//   otherwise  the header work file (suffix Z), copied through the output
//              buffer in pieces of output_buffer_size bytes until a read
//              comes back short; the file itself stays for finish_run
//
// Trailer (write_trailer), behind the last record; with the OUTF mark the
// CR padding whatever the file type:
//   CR      zero bytes up to the next multiple of 256 of the file length
//   CI, CS  1Ah 1Ah, then zero bytes up to the next multiple of 256
//   DBI     1Ah bytes up to the next multiple of 512
//   DB3, MP, PCB, TXT   one 1Ah;  FE  one eof_char
//   GP      the end-marker bytes, only when the input ended with its marker
//   others  nothing
// Padding is taken from the current file position: a length that is
// already a multiple receives a full 256 (512) bytes.
//
// Record count (update_record_count), records_written low byte first:
//   CR or OUTF  16 bits at offset 4;  DBI  16 bits at offset 1;
//   DB3         32 bits at offset 4;  others nothing
#include <array>
#include <cstring>

#include "engine/bytes.h"
#include "engine/output/outrec.h"
#include "engine/output/output.h"
#include "engine/work_files.h"

namespace engine {

namespace {

// Writes all count bytes to the output file; false on an error or a short
// write.
bool write_all(engine_state& st, const uint8_t* bytes, uint16_t count) {
  uint16_t written = 0;
  return st.dos->write(st.output_handle, bytes, count, written) && written == count;
}

// Writes fill bytes until the file length is the next multiple of block
// (a full block when it already is one).
bool pad_to_multiple(engine_state& st, uint16_t block, uint8_t fill) {
  uint32_t position = 0;
  if (!st.dos->seek(st.output_handle, dos::SeekFrom::current, 0, position)) return false;
  std::array<uint8_t, 512> padding;
  padding.fill(fill);
  return write_all(st, padding.data(), static_cast<uint16_t>(block - position % block));
}

bool write_outf_header(engine_state& st) {
  uint16_t record_length = st.record_length;
  if (st.statement_flags[kStmtOutr]) {
    for (uint16_t i = 0; i < st.outrec_table.count && i < outrec_table_t::capacity; ++i)
      if (st.outrec_table.entries[i].item_type == kItemToEnd) return fail(st, status::kOutfWithToEnd);
    record_length = static_cast<uint16_t>(outrec_length(st, 0));
  }
  uint8_t header[6] = {};
  store_be16(header, record_length);
  if (!write_all(st, header, sizeof header)) return fail(st, status::kWriteHeader);
  return true;
}

bool copy_header_work_file(engine_state& st) {
  name_work_file(st, kHeaderSuffix);
  uint16_t handle = 0;
  if (!st.dos->open(st.file_name, dos::OpenMode::read_write, handle))
    return fail(st, status::kOpenHeaderWork);
  st.header_handle = handle;
  uint8_t* buffer = seg_address(st, st.area_segment, 0);
  const uint16_t size = st.output_buffer_size;
  uint16_t code = 0;
  for (;;) {
    uint16_t got = 0;
    if (!st.dos->read(handle, buffer, size, got)) {
      code = status::kReadHeaderWork;
      break;
    }
    if (got > 0 && !write_all(st, buffer, got)) {
      code = status::kWriteHeader;
      break;
    }
    if (got < size) break;
  }
  // The header work file is closed also after a failed copy; the first
  // failure is the one reported.
  st.header_handle = 0;
  const bool closed = st.dos->close(handle);
  if (code != 0) return fail(st, code);
  if (!closed) return fail(st, status::kCloseHeaderWork);
  return true;
}

}  // namespace

bool copy_header(engine_state& st) {
  if (st.statement_flags[kStmtOutf]) return write_outf_header(st);
  return copy_header_work_file(st);
}

bool write_trailer(engine_state& st) {
  const uint16_t type = st.statement_flags[kStmtOutf] ? static_cast<uint16_t>(kCR) : st.file_type;
  bool ok = true;
  switch (type) {
    case kCR:
      ok = pad_to_multiple(st, 256, 0);
      break;
    case kCI:
    case kCS: {
      static constexpr uint8_t kEnd[2] = {0x1A, 0x1A};
      ok = write_all(st, kEnd, 2) && pad_to_multiple(st, 256, 0);
      break;
    }
    case kDBI:
      ok = pad_to_multiple(st, 512, 0x1A);
      break;
    case kDB3:
    case kMP:
    case kPCB:
    case kTXT: {
      static constexpr uint8_t kEnd = 0x1A;
      ok = write_all(st, &kEnd, 1);
      break;
    }
    case kFE:
      ok = write_all(st, &st.eof_char, 1);
      break;
    case kGP: {
      const uint16_t n = st.gp_end_marker_count <= sizeof st.gp_end_marker
                             ? st.gp_end_marker_count
                             : static_cast<uint16_t>(sizeof st.gp_end_marker);
      if (st.end_marker_seen && n > 0) ok = write_all(st, st.gp_end_marker, n);
      break;
    }
    default:
      break;
  }
  return ok ? true : fail(st, status::kWriteTrailer);
}

bool update_record_count(engine_state& st) {
  const uint16_t type = st.statement_flags[kStmtOutf] ? static_cast<uint16_t>(kCR) : st.file_type;
  uint8_t count[4];
  store_le32(count, st.records_written);
  int32_t offset = 0;
  uint16_t width = 0;
  switch (type) {
    case kCR: offset = 4; width = 2; break;
    case kDBI: offset = 1; width = 2; break;
    case kDB3: offset = 4; width = 4; break;
    default: return true;
  }
  uint32_t position = 0;
  if (!st.dos->seek(st.output_handle, dos::SeekFrom::start, offset, position) ||
      !write_all(st, count, width))
    return fail(st, status::kRecordCount);
  return true;
}

}  // namespace engine
