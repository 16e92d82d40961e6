// The destination: creating it, appending records through the output
// buffer, flushing and closing.
//
// The forms of append(), the first that applies:
//
//   work file     length n (16 bits), record_rrn and record_rba (32 bits
//                 each, bytes 4..13 of the descriptor), then the n bytes as
//                 read; never reformatted
//   OUTR mark     the record rebuilt from the items (outrec.cpp)
//   MI            the slot from its third byte: its length word w (low byte
//                 first) and w bytes behind it, w + 2 bytes in all
//   otherwise     the record_length bytes as read, framing included
//
// An MI length word that claims more bytes than its slot holds is written
// as it stands, with blanks for the bytes behind the slot; a slot too short
// to hold the word gives a word of 0. Nothing outside the record is read.
#include "engine/output/destination.h"

#include <cstring>

#include "engine/bytes.h"
#include "engine/descriptor.h"
#include "engine/input/file_types.h"
#include "engine/output/outrec.h"
#include "engine/status_codes.h"

namespace engine {

file_name output_file_name(const sort_request& request) {
  file_name name{};
  const uint16_t n = request.output_name_length;
  if (n < name.size()) std::memcpy(name.data(), request.output_name, n);
  return name;
}

void diskette_pause(dos::Dos& dos) {
  static constexpr char kPrompt[] = "Ready to create output file\n\rchange diskettes and strike any key";
  static constexpr char kLineEnd[] = "\r\n";
  dos.console_write(kPrompt, sizeof kPrompt - 1);
  dos.keyboard_flush();
  dos.read_key_no_echo();
  dos.console_write(kLineEnd, sizeof kLineEnd - 1);
}

bool destination::create(const char* name, destination_kind kind) {
  const bool output = kind == destination_kind::output_file;
  if (output && settings_.marks.given(kStmtPaus)) diskette_pause(dos_);
  kind_ = kind;
  fill_ = 0;
  if (!file_.create(dos_, name)) return fail(status_, status::kCreateDestination);
  if (output && settings_.keep_header) return copy_header();
  return true;
}

bool destination::append_bytes(const uint8_t* bytes, uint32_t count) {
  if (count > space()) return false;
  std::memcpy(buffer_end(), bytes, count);
  fill_ = static_cast<uint16_t>(fill_ + count);
  ++status_.records_written;
  return true;
}

bool destination::append(const uint8_t* descriptor) { return append_record(descriptor, d_record(area_, descriptor)); }

bool destination::append_record(const uint8_t* descriptor, const uint8_t* record) {
  const uint16_t n = d_length(descriptor);
  if (kind_ == destination_kind::work_file) {
    const uint32_t need = static_cast<uint32_t>(n) + kWorkRecordPrefix;
    if (need > space()) return false;
    uint8_t* out = buffer_end();
    std::memcpy(out, descriptor + desc::length, kWorkRecordPrefix);
    std::memcpy(out + kWorkRecordPrefix, record, n);
    fill_ = static_cast<uint16_t>(fill_ + need);
    ++status_.records_written;
    return true;
  }
  if (settings_.marks.given(kStmtOutr)) {
    const uint32_t need = outrec_length(settings_.outrec, n);
    if (need > space()) return false;
    build_outrec_record(settings_.outrec, descriptor, record, buffer_end());
    fill_ = static_cast<uint16_t>(fill_ + need);
    ++status_.records_written;
    return true;
  }
  if (traits(settings_.file_type).output_from_slot_word) {
    const uint16_t word = n >= 4 ? load_le16(record + 2) : 0;
    const uint32_t need = static_cast<uint32_t>(word) + 2;
    if (need > space()) return false;
    uint8_t* out = buffer_end();
    if (n >= 4) {
      const uint32_t inside = need < n - 2u ? need : n - 2u;
      std::memcpy(out, record + 2, inside);
      if (inside < need) std::memset(out + inside, ' ', need - inside);
    } else {
      store_le16(out, 0);
    }
    fill_ = static_cast<uint16_t>(fill_ + need);
    ++status_.records_written;
    return true;
  }
  return append_bytes(record, n);
}

bool destination::put(const uint8_t* descriptor, uint16_t too_long) {
  if (append(descriptor)) return true;
  if (!flush()) return false;
  if (!append(descriptor)) return fail(status_, too_long);
  return true;
}

bool destination::put_work_record(const uint8_t* work_record, uint16_t too_long) {
  // Bytes 4..13 of a descriptor are the work-file record's prefix.
  uint8_t descriptor[kDescriptorSize] = {};
  std::memcpy(descriptor + desc::length, work_record, kWorkRecordPrefix);
  descriptor[desc::selected] = 1;
  const uint8_t* record = work_record + kWorkRecordPrefix;
  if (append_record(descriptor, record)) return true;
  if (!flush()) return false;
  if (!append_record(descriptor, record)) return fail(status_, too_long);
  return true;
}

bool destination::flush() {
  const uint16_t fill = fill_;
  if (fill == 0) return true;  // nothing to write; a write of 0 bytes is no write
  uint16_t written = 0;
  if (!dos_.write(file_.get(), area_.output_buffer(), fill, written) || written != fill)
    return fail(status_, status::kWriteOutput);
  fill_ = 0;
  return true;
}

bool destination::finish(bool input_ended_with_marker) {
  if (kind_ != destination_kind::output_file) return true;
  return write_trailer(input_ended_with_marker) && update_record_count();
}

bool destination::close(uint16_t failure) {
  // The handle is gone whether or not the close succeeds.
  if (!file_.close()) return fail(status_, failure);
  return true;
}

void destination::reset() {
  file_ = dos::file_handle{};
  fill_ = 0;
}

}  // namespace engine
