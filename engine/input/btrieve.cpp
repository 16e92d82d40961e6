// Input of file type BT. The engine does not read these files itself: the
// record manager, a resident program reached through interrupt 7Bh, hands
// out one record after the other in physical order, and the fill places
// each straight into the record chunks of the sort area and builds its
// record_descriptor there, as the fill of the other file types does.
//
// Every operation is one call with the parameter block in st.btrieve_call,
// filled anew per operation (operation code, the two parts of the position
// block, data buffer and length, key buffer, length and number); the record
// manager answers in the status word, st.btrieve_status, and for reads in
// the data-buffer length.
//
// Opening a file: resident check (vector offset 33h, else status word 20),
// Version (the major version decides where a record's length comes from),
// Open read-only with the owner name, Stat (record length and file flags;
// flags exactly 1 mean variable-length records).
//
// The fill walks the chunks from chunk 0, offset 0. Each record is asked
// for at the fill offset with a buffer of the record length, or of all the
// rest of the chunk for variable-length records. A record that does not fit
// (status 22, version 4 and later) is not moved: its position is kept in
// saved_position and it is fetched again by Get Direct at the start of the
// next chunk, or of the next pass when the chunks are full; Step Next then
// goes on behind it. At the end of a file the next name of the input list
// is opened and its records follow in the same chunk.
//
// Invariants: a record lies wholly inside its chunk (no buffer reaches past
// the chunk end, and a returned length larger than the buffer is refused);
// descriptors_used never exceeds descriptor_capacity; every pass either
// delivers a record, ends the input or fails. Chunk 0 is the largest chunk,
// so a record that does not fit at its start fits nowhere: such a run fails
// with 622 instead of passing without records and without end of input.
#include "engine/input/btrieve.h"

#include <cstring>

#include "engine/bytes.h"
#include "engine/descriptor.h"
#include "engine/statements/scanner.h"

namespace engine {
namespace {

enum operation : uint16_t {
  kOpen = 0,
  kClose = 1,
  kStat = 15,
  kGetPosition = 22,
  kGetDirect = 23,
  kStepNext = 24,
  kVersion = 26,
};

constexpr uint16_t kEndOfFile = 9;
constexpr uint16_t kNotResident = 20;
constexpr uint16_t kBufferTooShort = 22;
constexpr uint16_t kFileControlBytes = 38;
constexpr uint16_t kStatBufferLimit = 1000;
constexpr int8_t kReadOnlyMode = -2;  // key number 254
constexpr uint16_t kVariableLengthFlags = 1;

// One call of the record manager; returns its status word.
uint16_t call(engine_state& st, uint16_t op, uint8_t* data, uint16_t data_length,
              uint8_t* key = nullptr, uint8_t key_length = 0, int8_t key_number = 0) {
  dos::RecordManagerCall& c = st.btrieve_call;
  c.operation = op;
  c.file_control = st.btrieve_position_block;
  c.current_position = st.btrieve_position_block + kFileControlBytes;
  c.data_buffer = data;
  c.data_length = data_length;
  c.key_buffer = key;
  c.key_length = key_length;
  c.key_number = key_number;
  c.status = 0;
  c.interface_id = dos::kRecordManagerInterfaceId;
  st.dos->record_manager(c);
  st.btrieve_status = c.status;
  return c.status;
}

bool fail_status(engine_state& st, uint16_t record_manager_status) {
  return fail(st, static_cast<uint16_t>(status::kRecordManagerBase + record_manager_status));
}

// Opens the named file of the input list as the current input file.
bool open_listed(engine_state& st, const token& tok) {
  if (!btrieve_open(st, token_chars(st, tok), tok.length)) return fail_status(st, st.btrieve_status);
  st.input_open = 1;
  return true;
}

// The next name of the input list behind the current file's name.
bool next_listed(engine_state& st, token& tok) {
  point_scanner(st, st.request->input_spec, st.request->input_spec_length);
  st.scanner.scan_position = st.input_list_position;
  if (!next_token(st, tok)) return false;
  st.input_list_position = st.scanner.scan_position;
  return true;
}

bool close_current(engine_state& st) {
  const uint16_t s = call(st, kClose, nullptr, 0);
  st.input_open = 0;
  if (s != 0) return fail_status(st, s);
  return true;
}

// The fill stands where the largest free space of a pass begins.
bool at_area_start(const engine_state& st) { return st.fill_chunk == 0 && st.fill_offset == 0; }

}  // namespace

bool btrieve_open(engine_state& st, const char* name, uint16_t name_length) {
  if (st.dos->interrupt_vector_offset(dos::kRecordManagerInterrupt) != dos::kRecordManagerVectorOffset) {
    st.btrieve_status = kNotResident;
    return false;
  }
  if (call(st, kVersion, st.btrieve_scratch, sizeof st.btrieve_scratch) != 0) return false;
  st.btrieve_version = load_le16(st.btrieve_scratch);

  // file_name holds at most 63 characters and the NUL; a longer name
  // cannot be handed over and is refused like a file that cannot be opened.
  if (name_length >= sizeof st.file_name) return fail(st, status::kOpenInput);
  std::memcpy(st.file_name, name, name_length);
  st.file_name[name_length] = '\0';
  if (call(st, kOpen, reinterpret_cast<uint8_t*>(st.owner_name), st.owner_name_length,
           reinterpret_cast<uint8_t*>(st.file_name), static_cast<uint8_t>(sizeof st.file_name),
           kReadOnlyMode) != 0)
    return false;

  uint8_t* const stat = seg_address(st, st.area_segment, 0);
  const uint16_t stat_length = st.output_buffer_size < kStatBufferLimit ? st.output_buffer_size : kStatBufferLimit;
  if (call(st, kStat, stat, stat_length, st.btrieve_scratch, static_cast<uint8_t>(sizeof st.btrieve_scratch)) != 0)
    return false;
  st.btrieve_record_length = load_le16(stat);
  st.btrieve_file_flags = load_le16(stat + 10);
  return true;
}

bool btrieve_fill(engine_state& st) {
  st.fill_chunk = 0;
  st.fill_offset = 0;
  st.descriptors_used = 0;
  st.descriptors_full = 0;

  if (!st.input_open) {
    token tok;
    if (!start_input_list(st, tok)) return fail(st, status::kNoInputName);
    st.input_list_position = st.scanner.scan_position;
    if (!open_listed(st, tok)) return false;
  }

  while (st.fill_chunk < st.chunk_count) {
    const uint16_t chunk_bytes = static_cast<uint16_t>(st.chunk_paragraphs[st.fill_chunk] * 16u);
    const uint16_t free_space = static_cast<uint16_t>(chunk_bytes - st.fill_offset);
    // Get Direct carries the position in the buffer's first 4 bytes.
    const uint16_t needed = st.saved_position != 0 && st.btrieve_record_length < 4 ? 4 : st.btrieve_record_length;
    if (free_space < needed) {
      if (at_area_start(st)) return fail_status(st, kBufferTooShort);
      ++st.fill_chunk;
      st.fill_offset = 0;
      continue;
    }

    const uint16_t segment = st.chunk_segment[st.fill_chunk];
    uint8_t* const data = seg_address(st, segment, st.fill_offset);
    const uint16_t length = st.btrieve_file_flags == kVariableLengthFlags ? free_space : st.btrieve_record_length;
    uint16_t s;
    if (st.saved_position != 0) {
      store_le32(data, st.saved_position);
      st.saved_position = 0;
      s = call(st, kGetDirect, data, length, seg_address(st, st.area_segment, 0), 255, 0);
    } else {
      s = call(st, kStepNext, data, length);
    }

    if (s == kEndOfFile) {
      if (!close_current(st)) return false;
      token tok;
      if (!next_listed(st, tok)) {
        st.input_exhausted = 1;
        return true;
      }
      if (!open_listed(st, tok)) return false;
      continue;  // the next file's records follow in the same chunk
    }
    if (s == kBufferTooShort && st.btrieve_version >= 4) {
      if (at_area_start(st)) return fail_status(st, kBufferTooShort);
      const uint16_t p = call(st, kGetPosition, st.btrieve_scratch, 4);
      if (p != 0) return fail_status(st, p);
      st.saved_position = load_le32(st.btrieve_scratch);
      ++st.fill_chunk;
      st.fill_offset = 0;
      continue;
    }
    if (s != 0) return fail_status(st, s);

    const uint16_t returned = st.btrieve_call.data_length;
    const uint16_t record_length = st.btrieve_version < 4 ? st.btrieve_record_length : returned;
    // A length beyond the buffer would put the record's end outside its chunk.
    if (record_length > length) return fail_status(st, kBufferTooShort);

    uint8_t* const d = descriptor_at(st, descriptor_count(st));
    if (st.uses_rba) {
      const uint16_t p = call(st, kGetPosition, d + desc::rba, 4);
      st.btrieve_call.data_length = returned;
      if (p != 0) return fail_status(st, p);
    }

    ++st.records_read;
    if (st.statement_flags[kStmtLimi] && st.records_read > st.record_limit) {
      if (!close_current(st)) return false;
      st.limit_reached = 1;
      st.input_exhausted = 1;
      return true;
    }

    write_descriptor(d, st.fill_offset, segment, record_length, st.records_read, load_le32(d + desc::rba));
    st.descriptors_used = static_cast<uint16_t>(st.descriptors_used + kDescriptorSize);
    st.fill_offset = static_cast<uint16_t>(st.fill_offset + record_length);
    if (st.descriptors_used >= st.descriptor_capacity) {
      st.descriptors_full = 1;
      return true;
    }
  }
  return true;
}

}  // namespace engine
