// Where the reading of a run's input stands between two fills: the open
// file and its place in the input list, the end of input, the counters
// that number the records across all files and passes, and the record
// manager's state for file type BT.
//
// The fill (and the record-manager fill for BT) is the only writer. Run
// control reads `exhausted`; the output trailer of GP reads
// `ended_with_marker`.
#pragma once

#include <cstdint>

#include "engine/core/file_name.h"
#include "engine/input/carried_bytes.h"
#include "platform/dos.h"
#include "platform/file_handle.h"

namespace engine {

// The record manager's side of a BT input file.
struct record_manager_state {
  dos::record_manager_call call;     // the parameter block, filled anew per operation
  uint8_t position_block[128] = {};  // the record manager keeps its state of the file here
  uint16_t status = 0;               // its last answer
  uint16_t version = 0;              // major version: from 4 on a read returns the record's length
  uint16_t record_length = 0;        // from Stat
  uint16_t file_flags = 0;           // from Stat; 1 = variable-length records
  uint32_t saved_position = 0;       // a record to fetch again at the next chunk; 0 = none
  uint8_t scratch[64] = {};          // Version and Stat answers
};

struct input_cursor {
  dos::file_handle file;            // the current input file (not for BT)
  file_name name;                   // its name, for the facts of a failure and the listener
  bool open = false;                // a file of the list is being read
  bool exhausted = false;           // the last record of the input has been read
  bool ended_with_marker = false;   // the last read ended at the file type's end marker
  uint32_t records_read = 0;        // number of the last record read; the first is 1
  uint64_t input_offset = 0;        // byte address of the next record (253 when it is used past 32 bits)
  uint16_t list_position = 0;       // scanner position behind the current file's name
  uint64_t file_position = 0;       // where the next read of the current file starts (carried bytes first)
  carried_bytes carried;            // read from the current file and not yet framed
  uint32_t file_records = 0;        // records framed in the current file
  uint32_t file_stated = 0;         // DBI, DB3: the record count its header states
  bool file_counted = false;        // file_stated holds, and the data must reach it
  bool line_end_seen = false;       // the current file's first line end has been looked at
  bool replaced_by_output = false;  // the current file is the file the run's output replaces
  record_manager_state manager;
};

}  // namespace engine
