// The open step and the header save.
//
// The open step reads the header words of the first input file by
// absolute seeks, closes the file, and derives the input settings that
// every file of the list is then read with. A header whose record length
// is 0 (CR, DBI, DB3), or whose MI/MR slot length does not fit into 16
// bits, is refused with 216: no record could be framed with it. A header
// shorter than the words it must hold is a failed read (216) as well.
//
// The header save copies the bypassed bytes of the first input file
// through the first record chunk (still unused at that point) into the
// header work file. Every file opened here is closed here, also on
// failure (the status of such a close is not reported over the first one).
#include "engine/input/input_files.h"

#include <cstring>

#include "engine/bytes.h"
#include "engine/work_files.h"

namespace engine {
namespace {

using status::kCloseAfterOpen;
using status::kCloseInput;
using status::kCreateHeaderWork;
using status::kHeaderWorkShort;
using status::kInputTooShort;
using status::kNoInputName;
using status::kOpenInput;
using status::kReadInput;
using status::kWriteHeaderWork;

// Opens the first name of the input specification read-only.
bool open_first_input(engine_state& st, uint16_t& handle) {
  token tok;
  if (!start_input_list(st, tok)) return fail(st, kNoInputName);
  if (!take_input_name(st, tok)) return fail(st, kOpenInput);
  if (!st.dos->open(st.file_name, dos::OpenMode::read_only, handle)) return fail(st, kOpenInput);
  return true;
}

// Reads the two bytes at offset; false when the seek or the read fails or
// the file ends before them.
bool read_word_at(engine_state& st, uint16_t handle, uint32_t offset, uint8_t (&word)[2]) {
  uint32_t position = 0;
  uint16_t got = 0;
  return st.dos->seek(handle, dos::SeekFrom::start, static_cast<int32_t>(offset), position) &&
         st.dos->read(handle, word, 2, got) && got == 2;
}

void mark_bypass(engine_state& st, uint16_t bytes) {
  st.bypass_bytes = bytes;
  set_mark(st, kStmtBypa);
}

}  // namespace

bool take_input_name(engine_state& st, const token& tok) {
  if (tok.length > sizeof st.file_name - 1) return false;
  std::memcpy(st.file_name, token_chars(st, tok), tok.length);
  st.file_name[tok.length] = '\0';
  return true;
}

bool open_input_files(engine_state& st) {
  switch (st.file_type) {
    case kFU:
      mark_bypass(st, 1);
      st.keep_header = 1;
      return true;
    case kCR: case kDBI: case kDB3: case kMI: case kMR: case kRV:
      break;
    default:
      return true;
  }

  uint16_t handle = 0;
  if (!open_first_input(st, handle)) return false;
  uint8_t first[2] = {};
  uint8_t second[2] = {};
  bool read_ok = false;
  switch (st.file_type) {
    case kCR: read_ok = read_word_at(st, handle, 0, first) && read_word_at(st, handle, 4, second); break;
    case kDBI: read_ok = read_word_at(st, handle, 6, first); break;
    case kDB3: read_ok = read_word_at(st, handle, 10, first) && read_word_at(st, handle, 8, second); break;
    case kRV: read_ok = read_word_at(st, handle, 2, first); break;
    default: read_ok = read_word_at(st, handle, 0, first); break;  // MI, MR
  }
  // The record length each type takes from its header; RV takes none.
  uint32_t length = 0;
  switch (st.file_type) {
    case kCR: length = load_be16(first); break;
    case kDBI: case kDB3: length = load_le16(first); break;
    case kMI: case kMR: length = load_le16(first) + 2u; break;
    default: break;
  }
  const bool unusable_length = st.file_type != kRV && (length == 0 || length > 0xFFFF);
  if (!read_ok || unusable_length) {
    st.dos->close(handle);
    return fail(st, kReadInput);
  }
  if (!st.dos->close(handle)) return fail(st, kCloseAfterOpen);

  switch (st.file_type) {
    case kCR:
      st.record_length = static_cast<uint16_t>(length);
      st.record_limit = load_le16(second);
      set_mark(st, kStmtLimi);
      mark_bypass(st, 6);
      st.keep_header = 1;
      break;
    case kDBI:
      st.record_length = static_cast<uint16_t>(length);
      mark_bypass(st, 521);
      st.keep_header = 1;
      break;
    case kDB3:
      st.record_length = static_cast<uint16_t>(length);
      mark_bypass(st, load_le16(second));
      st.keep_header = 1;
      break;
    case kMI:
    case kMR:
      st.record_length = static_cast<uint16_t>(length);
      mark_bypass(st, st.record_length);
      if (st.file_type == kMR) st.keep_header = 1;
      break;
    default:  // RV
      st.prefix_width = load_le16(first) <= 255 ? 1 : 2;
      mark_bypass(st, 4);
      st.keep_header = 1;
      break;
  }
  return true;
}

bool save_header(engine_state& st) {
  uint16_t input = 0;
  if (!open_first_input(st, input)) return false;
  name_work_file(st, kHeaderSuffix);
  uint16_t header = 0;
  if (!st.dos->create(st.file_name, header)) {
    st.dos->close(input);
    return fail(st, kCreateHeaderWork);
  }

  uint8_t* const buffer = seg_address(st, st.chunk_segment[0], 0);
  const uint32_t piece_limit = static_cast<uint32_t>(st.chunk_paragraphs[0]) * 16;
  uint32_t left = st.bypass_bytes;
  uint16_t code = 0;
  while (left > 0 && code == 0) {
    const auto piece = static_cast<uint16_t>(left < piece_limit ? left : piece_limit);
    uint16_t got = 0;
    uint16_t written = 0;
    if (piece == 0 || !st.dos->read(input, buffer, piece, got)) code = kReadInput;
    else if (got < piece) code = kInputTooShort;
    else if (!st.dos->write(header, buffer, piece, written)) code = kWriteHeaderWork;
    else if (written < piece) code = kHeaderWorkShort;
    left -= piece;
  }
  if (code != 0) {
    st.dos->close(input);
    st.dos->close(header);
    return fail(st, code);
  }
  if (!st.dos->close(input)) {
    st.dos->close(header);
    return fail(st, kCloseInput);
  }
  if (!st.dos->close(header)) return fail(st, kCloseAfterOpen);
  return true;
}

}  // namespace engine
