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
//              comes back short and a one-byte read behind it brings
//              nothing (else 302); the file itself stays for finish_run
//
// Trailer (write_trailer), behind the last record; with the OUTF mark the
// CR padding whatever the file type:
//   CR      zeros until the file length is a multiple of 256
//   CI, CS  1Ah 1Ah, then zeros until the length is a multiple of 256
//   DBI     1Ah bytes until the length is a multiple of 512
//   DB3, MP, PCB, TXT   one 1Ah (not MP, PCB, TXT with LF line ends);
//   FE      one eof_char
//   GP      the end-marker bytes, only when the input ended with its marker
//   others  nothing
// Padding is taken from the current file position: a length that is
// already a multiple receives a full 256 (512) bytes.
//
// Record count (update_record_count), records_written low byte first:
//   CR or OUTF  16 bits at offset 4;  DBI  16 bits at offset 1;
//   DB3         32 bits at offset 4;  others nothing
// A count above 65,535 does not fit a 16-bit field: 325, rather than a
// header whose count is the low 16 bits of the true one.
#include <array>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/status_codes.h"
#include "engine/input/file_types.h"
#include "engine/output/destination.h"
#include "engine/output/outrec.h"
#include "engine/work_files.h"
#include "platform/file_handle.h"

namespace engine {

bool destination::write_bytes(const uint8_t* bytes, uint16_t count) {
  uint16_t written = 0;
  return dos_.write(file_.get(), bytes, count, written) && written == count;
}

// Writes fill bytes until the file length is a multiple of block again (a
// whole block when it already is one).
bool destination::pad_to_multiple(uint16_t block, uint8_t fill) {
  uint32_t position = 0;
  if (!dos_.seek(file_.get(), dos::seek_from::current, 0, position)) return false;
  std::array<uint8_t, 512> padding;
  padding.fill(fill);
  return write_bytes(padding.data(), static_cast<uint16_t>(block - position % block));
}

bool destination::write_outf_header() {
  uint16_t record_length = settings_.record_length;
  if (settings_.marks.given(kStmtOutr)) {
    for (const outrec_item& item : settings_.outrec)
      if (item.item_type == kItemToEnd) return fail_here_without_reason(status::kOutfWithToEnd);
    record_length = static_cast<uint16_t>(outrec_length(settings_.outrec, options_, 0));
  }
  uint8_t header[6] = {};
  store_be16(header, record_length);
  if (!write_bytes(header, sizeof header)) return fail_here(status::kWriteHeader);
  return true;
}

bool destination::copy_header_work_file() {
  const file_name name = name_work_file(settings_, kHeaderSuffix);
  dos::file_handle header;
  if (!header.open(dos_, name.data(), dos::open_mode::read_write))
    return fail_on_file(status_, status::kOpenHeaderWork, name.data(), dos_.last_error());
  uint8_t* buffer = area_.output_buffer();
  const uint16_t size = area_.output_buffer_size;
  uint16_t code = 0;
  int error = 0;
  for (;;) {
    uint16_t got = 0;
    if (!dos_.read(header.get(), buffer, size, got) || got > size) {
      code = status::kReadHeaderWork;
      error = dos_.last_error();
      break;
    }
    if (got > 0 && !write_bytes(buffer, got)) {
      code = status::kWriteHeader;
      error = dos_.last_error();
      break;
    }
    if (got < size) {
      // The end of the file only when nothing follows; else the header
      // would be cut short.
      uint8_t probe = 0;
      uint16_t more = 0;
      if (!dos_.read(header.get(), &probe, 1, more) || more != 0) code = status::kReadHeaderWork;
      break;
    }
  }
  // The header work file is closed also after a failed copy; the first
  // failure is the one reported.
  const bool closed = header.close();
  if (code == status::kReadHeaderWork) return fail_on_file(status_, code, name.data(), error);
  if (code != 0) return fail_on_file(status_, code, name_.data(), error);
  if (!closed) return fail_on_file(status_, status::kCloseHeaderWork, name.data(), dos_.last_error());
  return true;
}

bool destination::copy_header() {
  if (settings_.marks.given(kStmtOutf)) return write_outf_header();
  return copy_header_work_file();
}

bool destination::write_trailer(bool input_ended_with_marker) {
  const file_type_index type = settings_.marks.given(kStmtOutf) ? kCR : settings_.file_type;
  // Text with LF line ends has no end byte.
  const bool lf_text = options_.lf_line_ends && traits(type).text_lines;
  bool ok = true;
  switch (lf_text ? trailer_kind::none : traits(type).trailer) {
    case trailer_kind::zero_pad_256: ok = pad_to_multiple(256, 0); break;
    case trailer_kind::end_bytes_zero_pad: {
      static constexpr uint8_t kEnd[2] = {kEndOfFileByte, kEndOfFileByte};
      ok = write_bytes(kEnd, 2) && pad_to_multiple(256, 0);
      break;
    }
    case trailer_kind::end_byte_pad_512: ok = pad_to_multiple(512, kEndOfFileByte); break;
    case trailer_kind::end_byte: {
      static constexpr uint8_t kEnd = kEndOfFileByte;
      ok = write_bytes(&kEnd, 1);
      break;
    }
    case trailer_kind::eof_char: ok = write_bytes(&settings_.eof_char, 1); break;
    case trailer_kind::gp_end_marker: {
      const byte_list& marker = settings_.gp_end_marker;
      if (input_ended_with_marker && !marker.empty()) ok = write_bytes(marker.begin(), marker.size());
      break;
    }
    case trailer_kind::none: break;
  }
  return ok ? true : fail_here(status::kWriteTrailer);
}

bool destination::update_record_count() {
  const file_type_traits& t = traits(settings_.marks.given(kStmtOutf) ? kCR : settings_.file_type);
  if (t.count_width == 0) return true;
  if (t.count_width < 4 && status_.records_written > 0xFFFF) return fail(status_, status::kCountFieldFull);
  uint8_t count[4];
  store_le32(count, status_.records_written);
  uint32_t position = 0;
  if (!dos_.seek(file_.get(), dos::seek_from::start, t.count_offset, position) ||
      !write_bytes(count, t.count_width))
    return fail_here(status::kRecordCount);
  return true;
}

}  // namespace engine
