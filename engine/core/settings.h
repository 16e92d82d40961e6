// What the control statements ask of a run: the marks of the statements
// and file types given, the settings and the three tables.
//
// run_settings is written while the run is prepared: by the statement
// handlers, by the checks and derived settings that close the parse, and
// by the open step of the file types whose header gives the record layout
// (record length, bypass, limit, prefix width). From the first fill on,
// every phase reads it through a const reference. A fresh run_settings
// holds the defaults: file type TXT with its mark, comma delimiter, end
// byte 1Ah, USER character "0", everything else zero.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/bounded_table.h"
#include "engine/core/limits.h"

namespace engine {

// Statement numbers, the numbers of the marks (1 to 35) that status codes
// carry. The mark of file type t is kFileTypeMarkBase + t.
enum statement_number : uint8_t {
  kStmtSpare1 = 1,
  kStmtAddr = 2,
  kStmtAlts = 3,
  kStmtBypa = 4,
  kStmtDeli = 5,
  kStmtIncl = 6,
  kStmtKeyo = 7,
  kStmtLimi = 8,
  kStmtSpare9 = 9,
  kStmtOmit = 10,
  kStmtOutf = 11,
  kStmtOutr = 12,
  kStmtPaus = 13,
  kStmtReco = 14,
  kStmtSort = 15,
  kStmtUser = 16,
  kStmtWork = 17,
  kFileTypeMarkBase = 18,
};

// File types, in the order of their keyword table.
// clang-format off
enum file_type_index : uint8_t {
  kBT = 0, kCI = 1, kCR = 2, kCS = 3, kDBI = 4, kDB3 = 5, kFIX = 6, kFE = 7, kFU = 8,
  kMI = 9, kMP = 10, kMR = 11, kMS = 12, kPCB = 13, kTXT = 14, kTAB = 15, kGP = 16, kRV = 17,
};
// clang-format on
// Every table of file types is unsized and asserts that it holds this many
// rows, so a type added to the enum fails the build until each has its row
// (see the map in engine/records/file_types.h).
constexpr int kFileTypeCount = kRV + 1;
// The highest mark number: the file types' marks follow the statements'.
constexpr uint8_t kMarkCount = static_cast<uint8_t>(kFileTypeMarkBase + kFileTypeCount - 1);

constexpr uint8_t mark_of(file_type_index type) {
  return static_cast<uint8_t>(static_cast<uint8_t>(kFileTypeMarkBase) + static_cast<uint8_t>(type));
}

// Key types, in the order of their keyword table; conditions use the same
// numbering.
// clang-format off
enum key_type_index : uint8_t {
  kALP = 0, kALT = 1, kBIN = 2, kBR6 = 3, kBR1 = 4, kC = 5, kDP = 6, kDFP = 7,
  kE = 8, kI = 9, kN = 10, kP = 11, kSP = 12, kT = 13, kW = 14, kZ = 15,
};
// clang-format on
constexpr int kKeyTypeCount = 16;

// One mark per statement and per file type, by statement number.
class mark_set {
 public:
  bool given(uint8_t number) const { return number <= kMarkCount && marks_[number]; }
  void set(uint8_t number, bool on = true) {
    if (number <= kMarkCount) marks_[number] = on;
  }
  bool type_given(file_type_index type) const { return given(mark_of(type)); }
  void set_type(file_type_index type, bool on = true) { set(mark_of(type), on); }

 private:
  std::array<bool, kMarkCount + 1> marks_{};  // index 0 unused
};

struct key_entry {
  uint16_t position = 0;  // 1-based byte position, or the field number of a #n key
  uint16_t length = 0;    // 0 for a #n key
  key_type_index key_type = kALP;
  bool descending = false;
};
using key_table = bounded_table<key_entry, kMaxKeys>;

enum condition_entry_type : uint8_t { kCondCompare = 0, kCondAnd = 1, kCondOr = 2 };
enum comparison_index : uint8_t { kEQ = 0, kNE = 1, kGT = 2, kGE = 3, kLT = 4, kLE = 5 };

// One entry of a condition list in reverse Polish order: a comparison, or
// an AND / OR of the two values before it (its other fields zero).
struct condition_entry {
  condition_entry_type entry_type = kCondCompare;
  uint16_t position = 0;
  uint16_t length = 0;
  key_type_index key_type = kALP;
  comparison_index comparison = kEQ;
  uint8_t literal[kMaxLiteral] = {};  // converted in place for I, SP and DP
  uint16_t literal_length = 0;        // characters as written
};
using condition_table = bounded_table<condition_entry, kMaxConditions>;

enum outrec_item_type : uint8_t {
  kItemField = 0,
  kItemRecl = 1,
  kItemRrn = 2,
  kItemRba = 3,
  kItemBtR = 5,
  kItemHlR = 6,
  kItemArrn = 7,
  kItemToEnd = 0x45,    // 'E'
  kItemLiteral = 0x4C,  // 'L'
};

struct outrec_item {
  outrec_item_type item_type = kItemField;
  uint16_t position = 0;
  uint16_t length = 0;
  uint8_t literal[kMaxLiteral] = {};
  bool line_end = false;  // the item word CRLF (a literal of CR LF); a single LF with LF line ends
};
using outrec_table = bounded_table<outrec_item, kMaxOutrecItems>;

// ADDR and KEYO: which address an output record carries.
enum class address_kind : uint8_t { rrn = 0, rba = 1 };

using byte_list = bounded_table<uint8_t, kMaxGpBytes>;

// The collating file of ALTS: 9 bytes, then one weight per byte value.
struct collating_sequence {
  uint8_t header[9] = {};
  uint8_t weights[256] = {};
};

struct run_settings {
  run_settings() { marks.set_type(kTXT); }

  mark_set marks;
  file_type_index file_type = kTXT;
  uint16_t record_length = 0;  // fixed record or slot length; 0 = none
  uint8_t field_delimiter = ',';
  uint8_t eof_char = kEndOfFileByte;
  uint16_t bypass_bytes = 0;
  bool bypass_is_record_length = false;  // BYPA without operands
  bool keep_header = false;
  address_kind addr_kind = address_kind::rrn;
  address_kind keyo_kind = address_kind::rrn;
  uint32_t record_limit = 0;
  char work_drive[2] = {};  // drive letter and colon of WORK
  char user_char = '0';     // first character of the work files' extension (USER)
  bool write_mem_files = false;
  key_table keys;
  outrec_table outrec;
  condition_table conditions;
  bool alt_key_used = false;
  collating_sequence collating;
  char owner_name[kMaxOwnerName + 1] = {};  // FILE (BT name)
  uint8_t owner_name_length = 0;
  byte_list gp_record_delimiter;
  byte_list gp_end_marker;
  uint16_t prefix_width = 0;  // RV length prefix, 1 or 2 bytes
  bool uses_rrn = false;      // output or work files need record numbers
  bool uses_rba = false;      // ... byte addresses
  // Text lines end at LF (the run's option lf_line_ends): every rule that
  // ends text at CR ends it at LF too (the integer part of N).
  bool lf_line_ends = false;
};

}  // namespace engine
