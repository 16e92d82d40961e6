// The open step and the header save.
//
// The open step reads the header words of the first input file by
// absolute seeks, closes the file, and derives the input settings that
// every file of the list is then read with. A header whose record length
// is 0 (CR, DBI, DB3), or whose MI/MR slot length does not fit into 16
// bits, is refused with 216: no record could be framed with it. A header
// shorter than the words it must hold is a failed read (216) as well. A
// DB3 header length below 33 bytes cannot hold the header it describes:
// 250 (with 0 the output would begin with the records, and the record
// count would then be written over the first record).
//
// The header save copies the bypassed bytes of the first input file
// through the first record chunk (still unused at that point) into the
// header work file. Every file opened here is closed here, also on
// failure (the status of such a close is not reported over the first one).
#include "engine/input/input_files.h"

#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/folder_failure.h"
#include "engine/core/own_names.h"
#include "engine/core/status_codes.h"
#include "engine/core/work_files.h"
#include "engine/records/file_types.h"
#include "engine/statements/scanner.h"
#include "platform/file_handle.h"

namespace engine {
namespace {

// Opens the first name of the input specification read-only.
bool open_first_input(const run_context& run, dos::file_handle& file, file_name& name, run_status& status) {
  uint16_t position = 0;
  token spelled;
  const input_name result = next_input_name(run, position, name, &spelled);
  if (result != input_name::found) return fail_input_name(run, result, spelled, status);
  if (!file.open(run.dos, name.data(), dos::open_mode::read_only))
    return fail_on_file(status, status::kOpenInput, name.data(), run.dos.last_error());
  return true;
}

// The 16-bit word at offset, low byte first (high byte first when asked);
// false when the seek or the read fails or the file ends before it.
bool read_word_at(dos::services& dos, uint16_t handle, int8_t offset, bool high_first, uint16_t& value) {
  uint8_t word[2] = {};
  uint32_t position = 0;
  uint16_t got = 0;
  if (!dos.seek(handle, dos::seek_from::start, offset, position) || !dos.read(handle, word, 2, got) ||
      got != 2)
    return false;
  value = high_first ? load_be16(word) : load_le16(word);
  return true;
}

// The words of the header, in the order the layout names them.
struct header_values {
  uint32_t length = 0;  // with its addend
  uint16_t bypass = 0;
  uint16_t limit = 0;
  uint16_t prefix = 0;
};

bool read_header(dos::services& dos, uint16_t handle, const header_words& header, header_values& values) {
  uint16_t word = 0;
  if (header.length_offset >= 0) {
    if (!read_word_at(dos, handle, header.length_offset, header.length_high_first, word)) return false;
    values.length = word + static_cast<uint32_t>(header.length_addend);
  }
  if (header.bypass_offset >= 0 && !read_word_at(dos, handle, header.bypass_offset, false, values.bypass))
    return false;
  if (header.limit_offset >= 0 && !read_word_at(dos, handle, header.limit_offset, false, values.limit))
    return false;
  if (header.prefix_offset >= 0 && !read_word_at(dos, handle, header.prefix_offset, false, values.prefix))
    return false;
  return true;
}

void set_bypass(run_settings& settings, uint16_t bytes) {
  settings.bypass_bytes = bytes;
  settings.marks.set(kStmtBypa);
}

}  // namespace

input_name next_input_name(const run_context& run, uint16_t& list_position, file_name& name, token* spelled) {
  const sort_request& request = run.request;
  scanner names(request.input_spec, request.input_spec_length);
  names.set_position(list_position);
  token tok;
  if (!names.next(tok)) {
    if (spelled) *spelled = token{request.input_spec_length, 0, false};
    return input_name::none;
  }
  if (spelled) *spelled = tok;
  list_position = names.position();
  if (tok.length > longest_name(run.options) || !name.assign(names.chars(tok), tok.length))
    return input_name::too_long;
  return input_name::found;
}

bool fail_input_name(const run_context& run, input_name result, const token& spelled, run_status& status) {
  if (result == input_name::too_long)
    return fail_on_long_name(status, status::kOpenInput, caller_text::input_spec,
                             run.request.input_spec + spelled.start, spelled.start, spelled.length,
                             longest_name(run.options));
  return fail_in_text(status, status::kNoInputName, caller_text::input_spec, spelled.start, 0);
}

bool open_input_files(const run_context& run, run_settings& settings, run_status& status) {
  const header_words& header = traits(settings.file_type).header;
  if (!header.sets_bypass) return true;
  header_values values;
  if (header.opens_file) {
    dos::file_handle file;
    file_name name;
    if (!open_first_input(run, file, name, status)) return false;
    const bool read = read_header(run.dos, file.get(), header, values);
    // A record length the header must give, and cannot be framed with.
    const bool unusable_length = header.length_offset >= 0 && (values.length == 0 || values.length > 0xFFFF);
    if (!read || unusable_length)
      return fail_on_file(status, status::kReadInput, name.data(), run.dos.last_error());
    if (values.bypass < header.least_bypass)
      return fail_on_file(status, status::kHeaderTooShort, name.data(), 0);
    if (!file.close())
      return fail_on_file(status, status::kCloseAfterOpen, name.data(), run.dos.last_error());
  }
  if (header.length_offset >= 0) settings.record_length = static_cast<uint16_t>(values.length);
  if (header.limit_offset >= 0) {
    settings.record_limit = values.limit;
    settings.marks.set(kStmtLimi);
  }
  if (header.prefix_offset >= 0) settings.prefix_width = values.prefix <= 255 ? 1 : 2;
  if (header.bypass_offset >= 0) set_bypass(settings, values.bypass);
  else if (header.bypass_is_length) set_bypass(settings, settings.record_length);
  else set_bypass(settings, header.bypass);
  if (header.keep) settings.keep_header = true;
  return true;
}

bool save_header(const run_context& run, const run_settings& settings, const sort_area& area,
                 work_claim& claim, work_file_set& work, run_status& status) {
  dos::file_handle input;
  file_name input_name;
  if (!open_first_input(run, input, input_name, status)) return false;
  const file_name name = name_work_file(settings, kHeaderSuffix);
  dos::file_handle header;
  if (!claim.track(name.data()))
    return fail_in_folder(status, status::kCreateHeaderWork, failure_cause::file, run.dos, name.data(), 0);
  if (!create_own_file(run.dos, name.data(), header, status, status::kCreateHeaderWork)) return false;

  uint8_t* const buffer = area.chunk_start(0);
  const uint32_t piece_limit = area.chunks[0].bytes();
  uint32_t left = settings.bypass_bytes;
  uint16_t code = 0;
  const char* failed_on = input_name.data();  // the file the failing step worked on
  int error = 0;
  while (left > 0 && code == 0) {
    const auto piece = static_cast<uint16_t>(left < piece_limit ? left : piece_limit);
    uint16_t got = 0;
    uint16_t written = 0;
    if (piece == 0 || !run.dos.read(input.get(), buffer, piece, got)) {
      code = status::kReadInput;
      error = run.dos.last_error();
    } else if (got < piece) {
      code = status::kInputTooShort;
    } else if (!run.dos.write(header.get(), buffer, piece, written)) {
      code = status::kWriteHeaderWork;
      failed_on = name.data();
      error = run.dos.last_error();
    } else if (written < piece) {  // a full disk
      code = status::kHeaderWorkShort;
      failed_on = name.data();
      error = run.dos.last_error();
    }
    left -= piece;
  }
  if (code != 0) return fail_on_file(status, code, failed_on, error);
  if (!input.close())
    return fail_on_file(status, status::kCloseInput, input_name.data(), run.dos.last_error());
  work.header = std::move(header);  // copied into the output through this handle
  return true;
}

}  // namespace engine
