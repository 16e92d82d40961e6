/*
 * Plays the resident record manager in memory: a test registers files and installs the object on
 * the services, and engine calls then arrive in handle. It counts and logs each call, applies a
 * planned failure if one matches, and otherwise lets answer switch on the operation; both reading
 * operations end in deliver. The state of an open file is split: the caller's position block holds
 * a file number and the current record, while open_files_ holds the data behind that number. Stat,
 * Close and the reads therefore work only after a successful Open.
 */
#include "tests/engine/input/btrieve_test_manager.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace btrieve_testing {
namespace {

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char above 7Fh can have.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

uint16_t load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Low byte first. The casts come before the shifts because a byte of 80h or more, shifted by 24 as
// an int, would reach the sign bit.
uint32_t load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void store16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void store32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

void TestRecordManager::add_fixed(const std::string& name, uint16_t record_length,
                                  std::vector<std::string> records, uint16_t flags) {
  if (flags == 1) throw std::invalid_argument("flags 1 mean variable-length records");
  for (const std::string& r : records)
    if (r.size() != record_length) throw std::invalid_argument("fixed record of another length");
  // Adding a name again replaces the content in place. An open file points at this map entry, so
  // it would then read the new records.
  files_[upper(name)] = file{false, record_length, flags, std::move(records)};
}

void TestRecordManager::add_variable(const std::string& name, uint16_t fixed_part,
                                     std::vector<std::string> records) {
  files_[upper(name)] = file{true, fixed_part, 1, std::move(records)};
}

// Calls count from the manager's construction, including those made before this one. With
// kStepNext, 3 and 9, two reads are answered normally and the third gets status 9.
void TestRecordManager::fail_nth(uint16_t operation, int nth, uint16_t status) {
  failures_[{operation, nth}] = status;
}

void TestRecordManager::install(dos::faulty_services& services) {
  services.set_vector_offset(dos::kRecordManagerVectorOffset);
  services.set_record_manager([this](dos::record_manager_call& call) { handle(call); });
}

int TestRecordManager::calls(uint16_t operation) const {
  const auto it = counts_.find(operation);
  return it == counts_.end() ? 0 : it->second;
}

// The call is copied before it is answered because answer may change data_length, and the log has
// to show what the caller passed.
void TestRecordManager::handle(dos::record_manager_call& call) {
  call_record rec{call.operation,
                  call.data_buffer,
                  call.data_length,
                  call.key_buffer,
                  call.key_length,
                  call.key_number,
                  0};
  const int nth = ++counts_[call.operation];
  if (call.interface_id != dos::kRecordManagerInterfaceId) problems_.push_back("wrong interface id");
  if (!call.file_control || !call.current_position) problems_.push_back("no position block");
  // A planned failure wins even over a missing position block. It bypasses answer, so buffers and
  // current record stay as they were.
  const auto failure = failures_.find({call.operation, nth});
  if (failure != failures_.end()) call.status = failure->second;
  else if (!call.file_control || !call.current_position) call.status = kNotOpen;
  else call.status = answer(call);
  rec.status = call.status;
  log_.push_back(rec);
}

// Number n stands for slot n - 1, and 0 for no file. Slots are not reused, so an old copy of a
// closed file's block is still recognised by the open flag. The pointer holds only until the next
// Open, which may move the vector.
TestRecordManager::open_file* TestRecordManager::current_file(const dos::record_manager_call& call) {
  const uint16_t id = load16(call.file_control);
  if (id == 0 || id > open_files_.size() || !open_files_[id - 1].open) return nullptr;
  return &open_files_[id - 1];
}

uint16_t TestRecordManager::deliver(dos::record_manager_call& call, const file& f, size_t index) {
  // The position moves before the length check, so a record that does not fit still becomes the
  // current one and the next Step Next goes on behind it.
  store32(call.current_position, static_cast<uint32_t>(index + 1));
  const std::string& r = f.records[index];
  if (r.size() > call.data_length) {
    if (!f.variable) {
      std::memcpy(call.data_buffer, r.data(), call.data_length);
    }
    return kBufferTooShort;
  }
  std::memcpy(call.data_buffer, r.data(), r.size());
  if (version_ >= 4) call.data_length = static_cast<uint16_t>(r.size() + overstate_);
  return 0;
}

uint16_t TestRecordManager::answer(dos::record_manager_call& call) {
  switch (call.operation) {
    case kVersion: {
      if (!call.data_buffer || call.data_length < 4) return kBufferTooShort;
      store16(call.data_buffer, version_);
      store16(call.data_buffer + 2, 10);
      call.data_length = 4;
      return 0;
    }
    case kOpen: {
      if (!call.key_buffer) {
        problems_.push_back("open without a name");
        return kNoSuchFile;
      }
      // The search stops at the key length, so a name without its NUL is reported instead of being
      // read past the buffer.
      const auto* end = static_cast<const uint8_t*>(std::memchr(call.key_buffer, 0, call.key_length));
      if (!end) {
        problems_.push_back("file name without NUL inside the key length");
        return kNoSuchFile;
      }
      const std::string name(reinterpret_cast<const char*>(call.key_buffer),
                             static_cast<size_t>(end - call.key_buffer));
      std::string owner;
      if (call.data_length > 0) {
        if (!call.data_buffer) problems_.push_back("owner length without an owner buffer");
        else owner.assign(reinterpret_cast<const char*>(call.data_buffer), call.data_length);
      }
      // Recorded before the lookup, so opens of unknown names are listed too.
      opens_.push_back(open_call{name, owner, call.data_length, call.key_number});
      const auto it = files_.find(upper(name));
      if (it == files_.end()) return kNoSuchFile;
      open_files_.push_back(open_file{&it->second, true});
      ++files_open_;
      store16(call.file_control, static_cast<uint16_t>(open_files_.size()));
      store32(call.current_position, 0);
      return 0;
    }
    case kClose: {
      open_file* of = current_file(call);
      if (!of) return kNotOpen;
      of->open = false;
      --files_open_;
      store16(call.file_control, 0);
      return 0;
    }
    case kStat: {
      open_file* of = current_file(call);
      if (!of) return kNotOpen;
      if (!call.data_buffer || call.data_length < 16) return kBufferTooShort;
      std::memset(call.data_buffer, 0, 16);
      store16(call.data_buffer, of->data->record_length);
      store16(call.data_buffer + 2, 1024);  // page size
      store32(call.data_buffer + 6, static_cast<uint32_t>(of->data->records.size()));
      store16(call.data_buffer + 10, of->data->flags);
      call.data_length = 16;
      if (!call.key_buffer) problems_.push_back("stat without a key buffer");
      else std::memset(call.key_buffer, 0, call.key_length);
      return 0;
    }
    case kStepNext: {
      open_file* of = current_file(call);
      if (!of) return kNotOpen;
      // The stored index + 1 is already the index of the next record: 0 after Open gives record 0.
      // At the end it stays unchanged, so further calls answer 9 again.
      const size_t next = load32(call.current_position);  // current index + 1
      if (next >= of->data->records.size()) return kEndOfFile;
      if (!call.data_buffer) return kBufferTooShort;
      return deliver(call, *of->data, next);
    }
    case kGetDirect: {
      open_file* of = current_file(call);
      if (!of) return kNotOpen;
      if (!call.data_buffer || call.data_length < 4) return kBufferTooShort;
      if (call.key_number != 0 || !call.key_buffer) return kBadPosition;
      // One buffer brings the position in and takes the record out, so the position is read before
      // deliver overwrites it. Record 1 is at 00A00503h; a plain index matches no position.
      const uint32_t position = load32(call.data_buffer);
      const auto& records = of->data->records;
      for (size_t i = 0; i < records.size(); ++i) {
        if (position_of(i) != position) continue;
        // Get Direct also returns the record's key in the key buffer.
        const size_t key = std::min<size_t>({records[i].size(), call.key_length, 4});
        std::memcpy(call.key_buffer, records[i].data(), key);
        return deliver(call, *of->data, i);
      }
      return kBadPosition;
    }
    case kGetPosition: {
      open_file* of = current_file(call);
      if (!of) return kNotOpen;
      const uint32_t current = load32(call.current_position);
      if (current == 0) return kNoCurrentRecord;
      if (!call.data_buffer || call.data_length < 4) return kBufferTooShort;
      store32(call.data_buffer, position_of(current - 1));
      call.data_length = 4;
      return 0;
    }
    default: return kUnknownOperation;
  }
}

}  // namespace btrieve_testing
