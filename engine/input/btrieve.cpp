// Input of file type BT. These files are read by the record manager, which
// stays loaded and answers calls of interrupt 7Bh; the fill asks it for
// the records one by one as they lie in the file, lets it put each straight
// into a record chunk, and writes the record's descriptor as the fill of
// the other file types does.
//
// Every operation is one call with the parameter block of the cursor's
// record_manager_state, filled anew per operation (operation code, the two
// parts of the position block, data buffer and length, key buffer, length
// and number); the record manager answers in the status word and, for
// reads, in the data-buffer length.
//
// Opening a file: resident check (vector offset 33h, else status word 20),
// Version (the major version decides where a record's length comes from),
// Open read-only with the owner name, Stat (record length and file flags;
// flags exactly 1 mean variable-length records). A file that the record
// manager opened is closed again when the run fails before its end (after
// a failed Stat at once, otherwise by btrieve_abandon at the end of the
// run): the record manager stays loaded, and would keep it open for good.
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

#include "engine/core/bytes.h"
#include "engine/core/file_name.h"
#include "engine/core/status_codes.h"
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
// The key length that Open gets with the file name: the 63 characters of
// a file name of the design and the zero; a longer name with its zero, up
// to what the key length's byte can say.
constexpr uint16_t kNameKeyLength = 64;
constexpr uint16_t kLongestKey = 255;

// One call of the record manager; returns its status word.
uint16_t call(dos::services& dos, record_manager_state& manager, uint16_t op, uint8_t* data,
              uint16_t data_length, uint8_t* key = nullptr, uint8_t key_length = 0, int8_t key_number = 0) {
  dos::record_manager_call& block = manager.call;
  block.operation = op;
  block.file_control = manager.position_block;
  block.current_position = manager.position_block + kFileControlBytes;
  block.data_buffer = data;
  block.data_length = data_length;
  block.key_buffer = key;
  block.key_length = key_length;
  block.key_number = key_number;
  block.status = 0;
  block.interface_id = dos::kRecordManagerInterfaceId;
  dos.record_manager(block);
  manager.status = block.status;
  return block.status;
}

bool fail_status(run_status& status, uint16_t record_manager_status) {
  return fail(status, static_cast<uint16_t>(status::kRecordManagerBase + record_manager_status));
}

struct bt_fill {
  const run_context& run;
  const run_settings& settings;
  const sort_area& area;
  input_cursor& input;
  pass_records& pass;
  run_status& status;
  uint16_t chunk = 0;
  uint16_t offset = 0;

  uint16_t call(uint16_t op, uint8_t* data, uint16_t data_length, uint8_t* key = nullptr,
                uint8_t key_length = 0, int8_t key_number = 0) {
    return engine::call(run.dos, input.manager, op, data, data_length, key, key_length, key_number);
  }

  // Opens the name behind list_position as the current input file; none
  // when the list is used up.
  bool open_listed(bool& none) {
    scanner names(run.request.input_spec, run.request.input_spec_length);
    names.set_position(input.list_position);
    token tok;
    none = !names.next(tok);
    if (none) return true;
    input.list_position = names.position();
    if (!btrieve_open(run, settings, area, input.manager, names.chars(tok), tok.length, status))
      return fail_status(status, input.manager.status);
    input.open = true;
    return true;
  }

  bool close_current() {
    const uint16_t s = call(kClose, nullptr, 0);
    input.open = false;
    if (s != 0) return fail_status(status, s);
    return true;
  }

  // The fill stands where the largest free space of a pass begins.
  bool at_area_start() const { return chunk == 0 && offset == 0; }

  bool run_fill();
};

bool bt_fill::run_fill() {
  record_manager_state& manager = input.manager;
  if (!input.open) {
    input.list_position = 0;
    bool none = false;
    if (!open_listed(none)) return false;
    if (none) return fail(status, status::kNoInputName);
  }

  while (chunk < area.chunks.size()) {
    const auto chunk_bytes = static_cast<uint16_t>(area.chunks[chunk].bytes());
    const auto free_space = static_cast<uint16_t>(chunk_bytes - offset);
    // Get Direct carries the position in the buffer's first 4 bytes.
    const uint16_t needed =
        manager.saved_position != 0 && manager.record_length < 4 ? 4 : manager.record_length;
    if (free_space < needed) {
      if (at_area_start()) return fail_status(status, kBufferTooShort);
      ++chunk;
      offset = 0;
      continue;
    }

    const uint16_t segment = area.chunks[chunk].segment;
    uint8_t* const data = area.address(segment, offset);
    const uint16_t length = manager.file_flags == kVariableLengthFlags ? free_space : manager.record_length;
    uint16_t s;
    if (manager.saved_position != 0) {
      store_le32(data, manager.saved_position);
      manager.saved_position = 0;
      s = call(kGetDirect, data, length, area.output_buffer(), 255, 0);
    } else {
      s = call(kStepNext, data, length);
    }

    if (s == kEndOfFile) {
      if (!close_current()) return false;
      bool none = false;
      if (!open_listed(none)) return false;
      if (none) {
        input.exhausted = true;
        return true;
      }
      continue;  // the next file's records follow in the same chunk
    }
    if (s == kBufferTooShort && manager.version >= 4) {
      if (at_area_start()) return fail_status(status, kBufferTooShort);
      const uint16_t p = call(kGetPosition, manager.scratch, 4);
      if (p != 0) return fail_status(status, p);
      manager.saved_position = load_le32(manager.scratch);
      ++chunk;
      offset = 0;
      continue;
    }
    if (s != 0) return fail_status(status, s);

    const uint16_t returned = manager.call.data_length;
    const uint16_t record_length = manager.version < 4 ? manager.record_length : returned;
    // A length beyond the buffer would put the record's end outside its chunk.
    if (record_length > length) return fail_status(status, kBufferTooShort);

    uint8_t* const d = descriptor_at(area, pass.count());
    if (settings.uses_rba) {
      const uint16_t p = call(kGetPosition, d + desc::rba, 4);
      manager.call.data_length = returned;
      if (p != 0) return fail_status(status, p);
    }

    if (input.records_read == UINT32_MAX) return fail(status, status::kCountLimit);
    ++input.records_read;
    if (settings.marks.given(kStmtLimi) && input.records_read > settings.record_limit) {
      if (!close_current()) return false;
      input.exhausted = true;
      return true;
    }

    write_descriptor(d, offset, segment, record_length, input.records_read, load_le32(d + desc::rba));
    pass.descriptors_used = static_cast<uint16_t>(pass.descriptors_used + kDescriptorSize);
    offset = static_cast<uint16_t>(offset + record_length);
    if (pass.descriptors_used >= area.descriptor_capacity) return true;
  }
  return true;
}

}  // namespace

bool btrieve_open(const run_context& run, const run_settings& settings, const sort_area& area,
                  record_manager_state& manager, const char* name, uint16_t name_length, run_status& status) {
  dos::services& dos = run.dos;
  if (dos.interrupt_vector_offset(dos::kRecordManagerInterrupt) != dos::kRecordManagerVectorOffset) {
    manager.status = kNotResident;
    return false;
  }
  if (call(dos, manager, kVersion, manager.scratch, sizeof manager.scratch) != 0) return false;
  manager.version = load_le16(manager.scratch);

  // A name longer than the run takes, or than the key length (a byte) can
  // hand over with its zero, is refused like a file that cannot be opened.
  file_name file;
  if (name_length > longest_name(run.options) || name_length >= kLongestKey ||
      !file.assign(name, name_length))
    return fail(status, status::kOpenInput);
  // The key length of a name of the design's is the 64 bytes of its buffer.
  const auto key_length =
      static_cast<uint8_t>(name_length < kNameKeyLength ? kNameKeyLength : name_length + 1);
  char owner[kMaxOwnerName + 1];
  std::memcpy(owner, settings.owner_name, sizeof owner);
  if (call(dos, manager, kOpen, reinterpret_cast<uint8_t*>(owner), settings.owner_name_length,
           reinterpret_cast<uint8_t*>(file.data()), key_length, kReadOnlyMode) != 0)
    return false;

  uint8_t* const stat = area.output_buffer();
  const uint16_t stat_length =
      area.output_buffer_size < kStatBufferLimit ? area.output_buffer_size : kStatBufferLimit;
  if (call(dos, manager, kStat, stat, stat_length, manager.scratch,
           static_cast<uint8_t>(sizeof manager.scratch)) != 0) {
    // The file is open in the record manager: close it again, keeping the
    // Stat answer as the one reported.
    const uint16_t answer = manager.status;
    call(dos, manager, kClose, nullptr, 0);
    manager.status = answer;
    return false;
  }
  manager.record_length = load_le16(stat);
  manager.file_flags = load_le16(stat + 10);
  return true;
}

void btrieve_abandon(const run_context& run, input_cursor& input) {
  if (!input.open) return;
  call(run.dos, input.manager, kClose, nullptr, 0);
  input.open = false;
}

bool btrieve_fill(const run_context& run, const run_settings& settings, const sort_area& area,
                  input_cursor& input, pass_records& pass, run_status& status) {
  pass.descriptors_used = 0;
  bt_fill f{run, settings, area, input, pass, status};
  return f.run_fill();
}

}  // namespace engine
