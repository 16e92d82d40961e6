// The destination: creating it, appending records through the output
// buffer, flushing and closing; at the end of the file, the frame of the
// output file (its header, trailer and record count).
//
// The forms of append(), the first that applies:
//
//   work file     length n (16 bits), record_rrn and record_rba (32 bits
//                 each, bytes 4..13 of the descriptor), then the n bytes as
//                 read; never reformatted
//   output file   the record's form (record_form.h: the OUTR rebuild, the
//                 MI slot, or the bytes as read)
#include "engine/output/destination.h"

#include <array>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/descriptor.h"
#include "engine/core/folder_failure.h"
#include "engine/core/own_names.h"
#include "engine/core/status_codes.h"
#include "engine/core/work_files.h"
#include "engine/output/outrec.h"
#include "engine/output/record_form.h"
#include "engine/records/file_types.h"
#include "platform/file_handle.h"

namespace engine {

file_name output_file_name(const sort_request& request) {
  return file_name(request.output_name, request.output_name_length);
}

bool output_rewritten_at_end(const run_settings& settings) {
  return settings.marks.given(kStmtOutf) || traits(settings.file_type).count_width != 0;
}

void diskette_pause(dos::services& dos) {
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
  reset();
  kind_ = kind;
  if (output) form_.emplace(settings_, options_);
  const size_t length = std::strlen(name);
  name_.assign(name, length);
  if (length > longest_name(options_))
    return fail_on_long_name(failure_, status::kCreateDestination, caller_text::output_name, name, 0,
                             static_cast<uint16_t>(length), longest_name(options_));
  // Standard output is written once and in order, in place: nothing is
  // written to it that would have to be rewritten, and it is not renamed.
  const bool standard_stream = output && options_.dash_is_standard_stream && std::strcmp(name, "-") == 0;
  if (standard_stream && output_rewritten_at_end(settings_)) {
    fail_here_without_reason(status::kCreateDestination);
    failure_.facts.cause = failure_cause::not_rewritable;
    return false;
  }
  if (!output) return create_work_file(name);
  if (standard_stream) {
    if (!file_.create(dos_, name)) return fail_here(status::kCreateDestination);
  } else if (!create_output(name)) {
    return false;
  }
  if (settings_.keep_header) return copy_header();
  return true;
}

// A work file is a name the run makes up: a file that a killed run of
// this set left is removed, anything else at the name is left alone and
// refused, and the file is created exclusively, tracked before it exists.
bool destination::create_work_file(const char* name) {
  if (!claim_.track(name))
    return fail_in_folder(failure_, status::kCreateDestination, failure_cause::file, dos_, name, 0);
  return create_own_file(dos_, name, file_, failure_, status::kCreateDestination);
}

// The output file: an existing one the runner may not write is refused;
// otherwise a temporary file that becomes the output at close(), or, for
// an output that is no regular file (a device, a pipe), the file itself.
bool destination::create_output(const char* name) {
  if (!dos_.may_write(name)) {
    fail_here(status::kCreateDestination);
    failure_.facts.cause = failure_cause::not_writable;
    return false;
  }
  uint16_t handle = 0;
  if (dos_.create_temporary(name, handle)) {
    file_ = dos::file_handle(dos_, handle);
    temporary_ = true;
    return true;
  }
  if (dos_.last_error() == ESPIPE) {  // not a regular file: written in place
    if (file_.create(dos_, name)) return true;
    return fail_here(status::kCreateDestination);
  }
  if (dos_.last_error() == ENAMETOOLONG) return fail_here(status::kCreateDestination);  // the name itself
  return fail_in_folder(failure_, status::kCreateDestination, failure_cause::temporary_output, dos_, name,
                        dos_.last_error());
}

bool destination::count_record() {
  if (records_written_ == UINT32_MAX) return fail(failure_, status::kCountLimit);
  ++records_written_;
  return true;
}

bool destination::append(const uint8_t* descriptor) {
  return append_record(descriptor, d_record(area_, descriptor));
}

bool destination::append_record(const uint8_t* descriptor, const uint8_t* record) {
  const uint16_t n = d_length(descriptor);
  if (kind_ == destination_kind::work_file) {
    const uint32_t need = static_cast<uint32_t>(n) + kWorkRecordPrefix;
    if (need > space() || !count_record()) return false;
    uint8_t* out = buffer_end();
    std::memcpy(out, descriptor + desc::length, kWorkRecordPrefix);
    std::memcpy(out + kWorkRecordPrefix, record, n);
    fill_ = static_cast<uint16_t>(fill_ + need);
    assert(fill_ <= area_.output_buffer_size);
    return true;
  }
  if (!form_) form_.emplace(settings_, options_);
  const uint32_t need = form_->size(descriptor, record);
  if (need > space() || !count_record()) return false;
  form_->write(descriptor, record, buffer_end());
  fill_ = static_cast<uint16_t>(fill_ + need);
  assert(fill_ <= area_.output_buffer_size);
  return true;
}

bool destination::put(const uint8_t* descriptor, uint16_t too_long) {
  if (append(descriptor)) return true;
  if (!failure_.ok() || !flush()) return false;
  if (!append(descriptor)) return fail_here_without_reason(too_long);
  return true;
}

bool destination::put_work_record(const uint8_t* work_record, uint16_t too_long, uint16_t prefix) {
  // Bytes 4..13 of a descriptor are the work-file record's prefix.
  uint8_t descriptor[kDescriptorSize];
  describe_work_record(work_record, prefix, descriptor);
  const uint8_t* record = work_record + prefix;
  if (append_record(descriptor, record)) return true;
  if (!flush()) return false;
  if (!append_record(descriptor, record)) return fail(failure_, too_long);
  return true;
}

bool destination::flush() {
  const uint16_t fill = fill_;
  if (fill == 0) return true;  // nothing to write; a write of 0 bytes is no write
  uint16_t written = 0;
  if (!dos_.write(file_.get(), area_.output_buffer(), fill, written) || written != fill)
    return fail_here(status::kWriteOutput);
  fill_ = 0;
  return true;
}

bool destination::write_formatted(const uint8_t* bytes, size_t count, uint32_t records) {
  if (!flush()) return false;
  if (records > UINT32_MAX - records_written_) {
    records_written_ = UINT32_MAX;
    return fail(failure_, status::kCountLimit);
  }
  records_written_ += records;
  size_t written = 0;
  if (count > 0 && (!dos_.write_large(file_.get(), bytes, count, written) || written != count))
    return fail_here(status::kWriteOutput);
  return true;
}

bool destination::finish(bool input_ended_with_marker) {
  if (kind_ != destination_kind::output_file) return true;
  return write_trailer(input_ended_with_marker) && update_record_count();
}

bool destination::close(uint16_t failure) {
  // The handle is gone whether or not the close succeeds; a temporary that
  // is not put in place is dropped with it.
  if (kind_ == destination_kind::work_file) {
    kept_ = std::move(file_);
    return true;
  }
  if (!temporary_) return file_.close() || fail_here(failure);
  temporary_ = false;
  bool closed = true;
  if (dos_.commit_temporary(file_.release(), closed)) return true;
  return fail_here(closed ? status::kReplaceOutput : failure);
}

void destination::reset() {
  file_ = dos::file_handle{};  // a temporary not committed goes with its handle
  kept_ = dos::file_handle{};
  temporary_ = false;
  fill_ = 0;
}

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
  // The header work file is read from its start through the handle it
  // was written with.
  const file_name name = name_work_file(settings_, kHeaderSuffix);
  dos::file_handle& header = work_.header;
  uint32_t start = 0;
  if (!header.is_open() || !dos_.seek(header.get(), dos::seek_from::start, 0, start))
    return fail_on_file(failure_, status::kOpenHeaderWork, name.data(), dos_.last_error());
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
  // The header work file stays open for the run (finish_run deletes it).
  if (code == status::kReadHeaderWork) return fail_on_file(failure_, code, name.data(), error);
  if (code != 0) return fail_on_file(failure_, code, name_.data(), error);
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
  if (t.count_width < 4 && records_written_ > 0xFFFF) return fail(failure_, status::kCountFieldFull);
  uint8_t count[4];
  store_le32(count, records_written_);
  uint32_t position = 0;
  if (!dos_.seek(file_.get(), dos::seek_from::start, t.count_offset, position) ||
      !write_bytes(count, t.count_width))
    return fail_here(status::kRecordCount);
  return true;
}

}  // namespace engine
