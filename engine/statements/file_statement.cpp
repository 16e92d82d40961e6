// FILE type [operands] (long form FILETYPE).
//
// The type word may stand behind a parenthesis or not; the parenthesis is a
// separator like any other. The operands are read by the file-type marks
// that are set once the type is named, tested in the order FIX, FE, BT,
// DB3, GP, so that with one FILE statement only the named type's operands
// are read: FIX a record length; FE an optional end byte; BT an optional
// owner name; DB3 an optional word (M asks for the memory-variable files);
// GP two parenthesised lists of 1 to 10 byte values. Every FILE statement
// clears the TXT mark first; the marks of earlier types stay set, and the
// conflict check refuses the combinations that cannot work.
#include <cstring>

#include "engine/statements/handlers.h"

namespace engine {
namespace {

constexpr uint8_t mark_of(uint16_t type) {
  return static_cast<uint8_t>(kFileTypeMarkBase + type);
}

// One parenthesised byte list of a GP file type: 1 to 10 strict numbers,
// low 8 bits kept, ending where expect_close succeeds behind a value.
bool read_byte_list(engine_state& st, uint8_t* bytes, uint8_t& count) {
  count = 0;
  if (!expect_open(st)) return false;
  for (;;) {
    uint16_t value = 0;
    if (!next_strict_number(st, value)) return false;
    bytes[count++] = static_cast<uint8_t>(value & 0xFF);
    if (expect_close(st)) return true;
    if (count == 10) return false;
  }
}

}  // namespace

bool file_statement(engine_state& st) {
  st.file_type_flags[kTXT] = 0;
  const int type = next_keyword(st, keywords::file_types);
  if (type < 0) return fail(st, status::kBadFileType);
  st.file_type = static_cast<uint16_t>(type);
  st.file_type_flags[st.file_type] = 1;

  if (st.file_type_flags[kFIX]) {
    if (!next_strict_number(st, st.record_length)) return fail(st, status::operand(mark_of(kFIX)));
    return true;
  }
  if (st.file_type_flags[kFE]) {
    if (expect_close(st)) {
      st.eof_char = 0x1A;
      return true;
    }
    uint16_t value = 0;
    if (!next_strict_number(st, value)) return fail(st, status::operand(mark_of(kFE)));
    st.eof_char = static_cast<uint8_t>(value & 0xFF);
    return true;
  }
  if (st.file_type_flags[kBT] && !expect_close(st)) {
    token tok;
    if (!next_token(st, tok) || tok.length > 8) return fail(st, status::operand(mark_of(kBT)));
    std::memcpy(st.owner_name, token_chars(st, tok), tok.length);
    st.owner_name[tok.length] = '\0';
    st.owner_name_length = static_cast<uint8_t>(tok.length);
    return true;
  }
  if (st.file_type_flags[kDB3] && !expect_close(st)) {
    token tok;
    if (!next_token(st, tok)) return fail(st, status::operand(mark_of(kDB3)));
    const char first = token_chars(st, tok)[0];
    if (tok.length > 0 && (first == 'M' || first == 'm')) {
      st.write_mem_files = 1;
      return true;
    }
  }
  if (st.file_type_flags[kGP]) {
    if (!read_byte_list(st, st.gp_record_delimiter, st.gp_record_delimiter_count) ||
        !read_byte_list(st, st.gp_end_marker, st.gp_end_marker_count))
      return fail(st, status::operand(mark_of(kGP)));
  }
  return true;
}

}  // namespace engine
