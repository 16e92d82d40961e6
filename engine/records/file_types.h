// The facts of each file type, in one table indexed by file_type.
//
// Reading: how records are framed; whether they have the fixed length
// record_length; whether they are text lines. The open step: which header
// words of the first input file give the record length, the bypass, the
// record limit and the width of a length prefix, and whether the bypassed
// bytes are kept for the output. Fields: where position 1 of a positioned
// field lies in a record. Output: the trailer behind the last record and
// the header field that receives the record count.
#pragma once

#include <cstdint>

#include "engine/core/settings.h"

namespace engine {

enum class record_framing : uint8_t {
  record_manager,        // BT: records come from the record manager
  self_counting_word,    // CI: 16-bit length, low byte first, counting itself; 2 ends the data
  word_high_first,       // CS: 16-bit length, high byte first, plus the word
  word_low_first,        // MS: 16-bit length, low byte first, plus the word
  fixed,                 // CR, FIX, MR
  fixed_until_end_byte,  // DBI, DB3, FE: eof_char where a record would begin ends the data
  block_chain,           // FU: length-byte blocks, the last one of 128 or less
  flagged_slots,         // MI: fixed slots; slots flagged in their second byte (>= 128) are passed over
  text_line,             // MP, TXT, TAB: up to CR LF; a byte 1Ah ends the data
  text_line_after_nuls,  // PCB: as text_line, NUL bytes before a line skipped
  delimited,             // GP: up to the record delimiter; the end marker ends the data
  length_prefix,         // RV: prefix of prefix_width bytes
};

enum class field_positions : uint8_t {
  from_first_byte,  // position 1 is the record's first byte
  behind_prefix,    // position 1 is behind prefix_bytes (or prefix_width) bytes
  columns_of_8,     // PCB: a TAB byte covers 8 columns
  tab_stops,        // TAB: a TAB byte reaches to the next tab stop (stops every 8 columns)
};

enum class trailer_kind : uint8_t {
  none,
  zero_pad_256,        // zeros until the length is a multiple of 256
  end_bytes_zero_pad,  // 1Ah 1Ah, then zeros until the length is a multiple of 256
  end_byte_pad_512,    // 1Ah bytes until the length is a multiple of 512
  end_byte,            // one 1Ah
  eof_char,            // one eof_char
  gp_end_marker,       // the GP end marker, when the input ended with it
};

// Header words of the first input file that the open step reads, in the
// order they are read; an offset of -1 means none.
struct header_words {
  bool opens_file = false;    // false: nothing is read (most types; FU bypasses without reading)
  int8_t length_offset = -1;  // record length word
  bool length_high_first = false;
  uint8_t length_addend = 0;      // MI, MR: the slot is 2 bytes longer than the word says
  int8_t bypass_offset = -1;      // DB3: the header length
  int8_t limit_offset = -1;       // CR: the record count, low 16 bits of the limit
  int8_t prefix_offset = -1;      // RV: a word above 255 means 2-byte prefixes
  uint16_t bypass = 0;            // a fixed bypass
  bool bypass_is_length = false;  // MI, MR: one slot of header
  bool sets_bypass = false;       // the open step sets the bypass and its mark
  bool keep = false;              // the bypassed bytes of the first file go ahead of the output
  uint16_t least_bypass = 0;      // DB3: a header length below this cannot hold the header (250)
  // DBI, DB3: the record count in every input file's header, which its
  // data must reach (251); read when each file is opened.
  int8_t count_offset = -1;
  uint8_t count_width = 0;
};

struct file_type_traits {
  record_framing framing;
  bool fixed_length;  // records (or slots) of record_length bytes
  bool text_lines;    // records are lines ending in CR LF
  field_positions positions;
  uint8_t prefix_bytes;  // behind_prefix: bytes before position 1
  bool prefix_is_width;  // behind_prefix: prefix_width bytes instead (RV)
  header_words header;
  trailer_kind trailer;
  uint8_t count_offset;        // record count in the header: its offset ...
  uint8_t count_width;         // ... and width in bytes; 0 = no count field
  bool output_from_slot_word;  // MI: the output record is the slot from its third byte,
                               // cut to the length word found there plus 2
  const char* description;     // what the type holds, in words (--explain)
};

const file_type_traits& traits(file_type_index type);

// Positioned fields start at position - 1 from the record's first byte.
inline bool positions_from_first_byte(file_type_index type) {
  return traits(type).positions == field_positions::from_first_byte;
}

}  // namespace engine
