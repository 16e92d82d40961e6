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

#include <cerrno>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/descriptor.h"
#include "engine/core/folder_failure.h"
#include "engine/core/status_codes.h"
#include "engine/input/file_types.h"
#include "engine/output/outrec.h"
#include "engine/own_names.h"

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
  const size_t length = std::strlen(name);
  name_.assign(name, length);
  if (length > longest_name(options_))
    return fail_on_long_name(status_, status::kCreateDestination, caller_text::output_name, name, 0,
                             static_cast<uint16_t>(length), longest_name(options_));
  // Standard output is written once and in order, in place: nothing is
  // written to it that would have to be rewritten, and it is not renamed.
  const bool standard_stream = output && options_.dash_is_standard_stream && std::strcmp(name, "-") == 0;
  if (standard_stream && output_rewritten_at_end(settings_)) {
    fail_here_without_reason(status::kCreateDestination);
    status_.facts.cause = failure_cause::not_rewritable;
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
    return fail_in_folder(status_, status::kCreateDestination, failure_cause::file, dos_, name, 0);
  return create_own_file(dos_, name, file_, status_, status::kCreateDestination);
}

// The output file: an existing one the runner may not write is refused;
// otherwise a temporary file that becomes the output at close(), or, for
// an output that is no regular file (a device, a pipe), the file itself.
bool destination::create_output(const char* name) {
  if (!dos_.may_write(name)) {
    fail_here(status::kCreateDestination);
    status_.facts.cause = failure_cause::not_writable;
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
  return fail_in_folder(status_, status::kCreateDestination, failure_cause::temporary_output, dos_, name,
                        dos_.last_error());
}

bool destination::count_record() {
  if (status_.records_written == UINT32_MAX) return fail(status_, status::kCountLimit);
  ++status_.records_written;
  return true;
}

bool destination::append_bytes(const uint8_t* bytes, uint32_t count) {
  if (count > space()) return false;
  if (!count_record()) return false;
  std::memcpy(buffer_end(), bytes, count);
  fill_ = static_cast<uint16_t>(fill_ + count);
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
    return true;
  }
  if (settings_.marks.given(kStmtOutr)) {
    const uint32_t need = outrec_length(settings_.outrec, options_, n);
    if (need > space() || !count_record()) return false;
    build_outrec_record(settings_.outrec, options_, descriptor, record, buffer_end());
    fill_ = static_cast<uint16_t>(fill_ + need);
    return true;
  }
  if (traits(settings_.file_type).output_from_slot_word) {
    const uint16_t word = n >= 4 ? load_le16(record + 2) : 0;
    const uint32_t need = static_cast<uint32_t>(word) + 2;
    if (need > space() || !count_record()) return false;
    uint8_t* out = buffer_end();
    if (n >= 4) {
      const uint32_t inside = need < n - 2u ? need : n - 2u;
      std::memcpy(out, record + 2, inside);
      if (inside < need) std::memset(out + inside, ' ', need - inside);
    } else {
      store_le16(out, 0);
    }
    fill_ = static_cast<uint16_t>(fill_ + need);
    return true;
  }
  return append_bytes(record, n);
}

bool destination::put(const uint8_t* descriptor, uint16_t too_long) {
  if (append(descriptor)) return true;
  if (!status_.ok() || !flush()) return false;
  if (!append(descriptor)) return fail_here_without_reason(too_long);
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
    return fail_here(status::kWriteOutput);
  fill_ = 0;
  return true;
}

bool destination::finish(bool input_ended_with_marker) {
  if (kind_ != destination_kind::output_file) return true;
  return write_trailer(input_ended_with_marker) && update_record_count();
}

bool destination::close(uint16_t failure) {
  // The handle is gone whether or not the close succeeds; a temporary that
  // is not put in place is dropped with it.
  if (!temporary_) return file_.close() || fail_here(failure);
  temporary_ = false;
  bool closed = true;
  if (dos_.commit_temporary(file_.release(), closed)) return true;
  return fail_here(closed ? status::kReplaceOutput : failure);
}

void destination::reset() {
  file_ = dos::file_handle{};  // a temporary not committed goes with its handle
  temporary_ = false;
  fill_ = 0;
}

}  // namespace engine
