// An in-memory record manager for the tests of file type BT.
//
// It answers the seven operations that the engine uses the way the engine
// expects of the resident record manager: files by name (fixed or
// variable-length records), Version with a chosen major version, Open
// (recording the owner name and mode of every open), Stat (record length
// at word 0, file flags at offset 10; flags 1 for variable-length files),
// Step Next in physical order with status 9 behind the last record, status
// 22 when the data buffer is shorter than the record (a fixed-length record
// is then cut to the buffer, a variable-length one returns nothing but the
// status), Get Position and Get Direct by 4-byte record positions, and
// Close. From version 4 on a read returns the record's length in the
// data-buffer length; below 4 the length is left as the caller passed it.
//
// Like the real one it keeps its state of an open file in the caller's
// position block (the file in the file-control part, the current record in
// the current-position part), so an engine that passed another block would
// lose its place. Any operation can be made to answer a chosen status on
// its n-th call. Misuse of the call interface (a wrong interface id,
// missing buffers, a key buffer without its NUL) is collected in problems().
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/faulty_dos.h"

namespace btrieve_testing {

enum operation : uint16_t {
  kOpen = 0,
  kClose = 1,
  kStat = 15,
  kGetPosition = 22,
  kGetDirect = 23,
  kStepNext = 24,
  kVersion = 26,
};

// Statuses of this manager beyond the ones the engine distinguishes.
constexpr uint16_t kEndOfFile = 9;
constexpr uint16_t kBufferTooShort = 22;
constexpr uint16_t kUnknownOperation = 71;
constexpr uint16_t kNotOpen = 72;
constexpr uint16_t kNoSuchFile = 73;
constexpr uint16_t kBadPosition = 74;
constexpr uint16_t kNoCurrentRecord = 75;

struct open_call {
  std::string file;   // the name as the key buffer held it
  std::string owner;  // data_length bytes of the data buffer
  uint16_t owner_length = 0;
  int8_t mode = 0;  // the key number
};

// What the engine passed in one call (before the manager answered).
struct call_record {
  uint16_t operation = 0;
  const uint8_t* data_buffer = nullptr;
  uint16_t data_length = 0;
  const uint8_t* key_buffer = nullptr;
  uint8_t key_length = 0;
  int8_t key_number = 0;
  uint16_t status = 0;  // the answer
};

class TestRecordManager {
 public:
  explicit TestRecordManager(uint16_t major_version = 6) : version_(major_version) {}

  // A file of fixed-length records; every record must have record_length
  // bytes. Stat reports the flags given (any value but 1).
  void add_fixed(const std::string& name, uint16_t record_length, std::vector<std::string> records,
                 uint16_t flags = 0);
  // A file of variable-length records; Stat reports fixed_part as record length.
  void add_variable(const std::string& name, uint16_t fixed_part, std::vector<std::string> records);

  // The nth call (1-based) of the operation answers status and does nothing else.
  void fail_nth(uint16_t operation, int nth, uint16_t status);
  // Reads report a returned length this many bytes above the record's.
  void overstate_lengths(uint16_t bytes) { overstate_ = bytes; }

  // Makes the manager resident on the services: vector offset 33h and this
  // object as the record manager (it must outlive the services' use).
  void install(dos::faulty_services& services);

  void handle(dos::record_manager_call& call);

  // The 4-byte position of record index i of any file.
  static uint32_t position_of(size_t index) { return 0x00A00400u + static_cast<uint32_t>(index) * 0x0103u; }

  const std::vector<open_call>& opens() const { return opens_; }
  const std::vector<call_record>& log() const { return log_; }
  int calls(uint16_t operation) const;
  int files_open() const { return files_open_; }
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  struct file {
    bool variable = false;
    uint16_t record_length = 0;
    uint16_t flags = 0;
    std::vector<std::string> records;
  };
  struct open_file {
    const file* data = nullptr;
    bool open = false;
  };

  uint16_t answer(dos::record_manager_call& call);
  uint16_t deliver(dos::record_manager_call& call, const file& f, size_t index);
  // The open file that a position block names, or null.
  open_file* current_file(const dos::record_manager_call& call);

  uint16_t version_;
  uint16_t overstate_ = 0;
  std::map<std::string, file> files_;  // by upper-case name
  std::vector<open_file> open_files_;  // index + 1 is kept in the file-control part
  std::map<std::pair<uint16_t, int>, uint16_t> failures_;
  std::map<uint16_t, int> counts_;
  std::vector<open_call> opens_;
  std::vector<call_record> log_;
  std::vector<std::string> problems_;
  int files_open_ = 0;
};

}  // namespace btrieve_testing
