// The one record of a sort run.
//
// Run control owns one engine_state per call of run_sort and passes it by
// reference to every phase; the engine keeps no other state. init_run resets
// it at the start of every run (table headers keep their constants). Every
// phase returns true on success; on failure it stores its status code in
// status_code (the first failure only, see fail()) and returns false.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/status_codes.h"
#include "platform/dos.h"

namespace engine {

// Statement numbers (marks 1 to 35).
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
  kFileTypeMarkBase = 18,  // mark of file type t is 18 + t
};

// File types, index into the file-type keyword table.
enum file_type_index : uint16_t {
  kBT = 0, kCI = 1, kCR = 2, kCS = 3, kDBI = 4, kDB3 = 5, kFIX = 6, kFE = 7, kFU = 8,
  kMI = 9, kMP = 10, kMR = 11, kMS = 12, kPCB = 13, kTXT = 14, kTAB = 15, kGP = 16, kRV = 17,
};
constexpr int kFileTypeCount = 18;

// Key types, index into the key-type keyword table.
enum key_type_index : uint8_t {
  kALP = 0, kALT = 1, kBIN = 2, kBR6 = 3, kBR1 = 4, kC = 5, kDP = 6, kDFP = 7,
  kE = 8, kI = 9, kN = 10, kP = 11, kSP = 12, kT = 13, kW = 14, kZ = 15,
};
constexpr int kKeyTypeCount = 16;

struct key_entry {
  uint16_t position = 0;  // 1-based byte position, or field number for #n
  uint16_t length = 0;    // 0 for a #n key
  uint8_t key_type = 0;
  uint8_t descending = 0;
};

struct key_table_t {
  static constexpr uint16_t entry_size = 6;
  static constexpr uint16_t capacity = 10;
  uint16_t count = 0;
  key_entry entries[10];
};

enum condition_entry_type : uint8_t { kCondCompare = 0, kCondAnd = 1, kCondOr = 2 };
enum comparison_index : uint8_t { kEQ = 0, kNE = 1, kGT = 2, kGE = 3, kLT = 4, kLE = 5 };

struct condition_entry {
  uint8_t entry_type = 0;
  uint16_t position = 0;
  uint16_t length = 0;
  uint8_t key_type = 0;
  uint8_t comparison = 0;
  uint8_t literal[15] = {};
  uint16_t literal_length = 0;
};

struct condition_table_t {
  static constexpr uint16_t entry_size = 24;
  static constexpr uint16_t capacity = 20;
  uint16_t count = 0;
  condition_entry entries[20];
};

// outrec item types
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
  uint8_t item_type = 0;
  uint16_t position = 0;
  uint16_t length = 0;
  uint8_t literal[15] = {};
};

struct outrec_table_t {
  static constexpr uint16_t entry_size = 20;
  static constexpr uint16_t capacity = 20;
  uint16_t count = 0;
  outrec_item entries[20];
};

struct sort_request {
  const char* input_spec = nullptr;
  uint16_t input_spec_length = 0;
  const char* output_name = nullptr;
  uint16_t output_name_length = 0;
  const char* control_statements = nullptr;
  uint16_t control_length = 0;
  int16_t* count_target = nullptr;
  int16_t* status_target = nullptr;
};

// Scanner state: the text being scanned and the positions in it; serves the
// statement loop, the input list and the output-name check.
struct scanner_state {
  const char* text = nullptr;
  uint16_t scan_position = 0;
  uint16_t scan_end = 0;
  uint16_t token_start = 0;
  uint16_t token_length = 0;
};

// Merge state of one string (work file).
struct merge_string {
  uint16_t handle = 0;
  uint32_t read_position = 0;
  uint8_t* buffer = nullptr;
  uint16_t bytes_in_block = 0;
  uint16_t current = 0;
  bool exhausted = false;
  bool last_block = false;
};

struct engine_state {
  explicit engine_state(dos::Dos& services) : dos(&services) {}

  dos::Dos* dos;  // the DOS services of this run (not reset)

  // Request and results
  const sort_request* request = nullptr;
  uint16_t status_code = 0;
  uint32_t records_written = 0;

  // Statement settings
  uint8_t statement_flags[18] = {};  // index = statement number 1..17 (0 unused)
  uint8_t file_type_flags[18] = {};  // index = file type 0..17 (mark 18 + index)
  uint16_t file_type = kTXT;
  uint16_t record_length = 0;
  uint8_t field_delimiter = ',';
  uint8_t eof_char = 0x1A;
  uint16_t bypass_bytes = 0;
  uint8_t bypass_is_record_length = 0;
  uint8_t keep_header = 0;
  uint8_t addr_kind = 0;
  uint8_t keyo_kind = 0;
  uint32_t record_limit = 0;
  char work_drive[2] = {};
  uint8_t work_drive_number = 0;
  uint8_t write_mem_files = 0;
  key_table_t key_table;
  outrec_table_t outrec_table;
  condition_table_t condition_table;
  uint8_t alt_key_used = 0;
  uint8_t collating_header[9] = {};
  uint8_t collating_table[256] = {};
  char owner_name[9] = {};
  uint8_t owner_name_length = 0;
  uint8_t gp_record_delimiter[10] = {};
  uint8_t gp_record_delimiter_count = 0;
  uint8_t gp_end_marker[10] = {};
  uint8_t gp_end_marker_count = 0;
  uint16_t prefix_width = 0;  // RV length prefix width, 1 or 2
  scanner_state scanner;

  // Run flags
  uint8_t input_exhausted = 0;
  uint8_t create_output = 0;
  uint8_t last_pass = 0;
  uint8_t to_work_file = 0;
  uint8_t copy_header_pending = 0;
  uint8_t intermediate_merge = 0;
  uint8_t uses_rrn = 0;
  uint8_t uses_rba = 0;
  uint8_t end_marker_seen = 0;
  uint8_t input_at_eof = 0;
  uint8_t input_open = 0;
  uint8_t limit_reached = 0;
  uint8_t descriptors_full = 0;

  // Counters
  uint32_t records_read = 0;
  uint32_t input_offset = 0;
  uint16_t work_file_count = 0;
  uint16_t descriptors_used = 0;

  // Memory
  uint8_t memory_source = 0;
  uint16_t area_segment = 0;
  uint8_t* area_base = nullptr;  // host address of area_segment
  uint16_t output_buffer_size = 0;
  uint16_t output_buffer_fill = 0;
  uint16_t chunk_count = 0;
  uint16_t chunk_segment[10] = {};
  uint16_t chunk_paragraphs[10] = {};
  uint16_t descriptor_segment = 0;
  uint16_t descriptor_capacity = 0;

  // Files
  char file_name[64] = {};
  uint16_t input_handle = 0;
  uint16_t output_handle = 0;
  uint16_t header_handle = 0;
  char work_file_name[13] = {};  // "SORTWORK.00?" and NUL
  char work_file_suffixes[31] = {};

  // Reading state kept by the fill between calls
  uint16_t fill_chunk = 0;
  uint16_t fill_offset = 0;
  uint16_t input_list_position = 0;  // scanner position behind the current file's name
  uint8_t record_found_in_read = 0;

  // Record manager (file type BT)
  dos::RecordManagerCall btrieve_call;
  uint8_t btrieve_position_block[128] = {};
  uint16_t btrieve_status = 0;
  uint16_t btrieve_version = 0;
  uint16_t btrieve_record_length = 0;
  uint16_t btrieve_file_flags = 0;
  uint32_t saved_position = 0;
  uint8_t btrieve_scratch[64] = {};

  // Merge state
  merge_string strings[30];
};

// Stores code as the run's status unless an earlier failure is recorded;
// always returns false so that a phase can write `return fail(st, code);`.
inline bool fail(engine_state& st, uint16_t code) {
  if (st.status_code == 0) st.status_code = code;
  return false;
}

inline bool statement_given(const engine_state& st, uint8_t number) {
  return number < kFileTypeMarkBase ? st.statement_flags[number] != 0
                                    : st.file_type_flags[number - kFileTypeMarkBase] != 0;
}
inline void set_mark(engine_state& st, uint8_t number, uint8_t value = 1) {
  if (number < kFileTypeMarkBase) st.statement_flags[number] = value;
  else st.file_type_flags[number - kFileTypeMarkBase] = value;
}

// Host address of a segment:offset pair in the sort area.
inline uint8_t* seg_address(const engine_state& st, uint16_t segment, uint16_t offset) {
  return st.area_base + (static_cast<size_t>(segment - st.area_segment) << 4) + offset;
}

}  // namespace engine
