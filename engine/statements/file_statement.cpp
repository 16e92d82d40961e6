// FILE type [operands] (long form FILETYPE).
//
// The type word may stand behind a parenthesis or not; the parenthesis is a
// separator like any other. Which operands follow is decided by the marks
// of the file types set once the type is named, tried in the order FIX,
// FE, BT, DB3, GP, so that a single FILE statement reads just the operands
// of its own type: FIX a record length; FE an optional end byte; BT an
// optional owner name; DB3 an optional word (one starting with M asks for
// the memory-variable files); GP two parenthesised lists of 1 to 10 byte
// values. Each FILE statement clears the TXT mark first; marks of earlier
// types stay, and the conflict check refuses combinations that cannot work.
#include <cstring>

#include "engine/core/status_codes.h"
#include "engine/statements/handlers.h"

namespace engine {
namespace {

// One parenthesised byte list of a GP file type: 1 to 10 strict numbers,
// low 8 bits kept, ending where expect_close succeeds behind a value.
bool read_byte_list(statement_parse& p, byte_list& list) {
  uint16_t count = 0;
  if (!p.scan.expect_open()) return false;
  for (;;) {
    uint16_t value = 0;
    if (!p.next_strict_number(value)) return false;
    list.at(count++) = static_cast<uint8_t>(value & 0xFF);
    if (p.scan.expect_close()) return list.set_count(count);
    if (count == byte_list::capacity) return false;
  }
}

}  // namespace

bool file_statement(statement_parse& p) {
  run_settings& s = p.settings;
  s.marks.set_type(kTXT, false);
  const int type = p.next_keyword(keywords::file_types);
  if (type < 0) return p.fail(status::kBadFileType);
  s.file_type = static_cast<file_type_index>(type);
  s.marks.set_type(s.file_type);

  if (s.marks.type_given(kFIX)) {
    if (!p.next_strict_number(s.record_length)) return p.fail(status::operand(mark_of(kFIX)));
    return true;
  }
  if (s.marks.type_given(kFE)) {
    if (p.scan.expect_close()) {
      s.eof_char = kEndOfFileByte;
      return true;
    }
    uint16_t value = 0;
    if (!p.next_strict_number(value)) return p.fail(status::operand(mark_of(kFE)));
    s.eof_char = static_cast<uint8_t>(value & 0xFF);
    return true;
  }
  if (s.marks.type_given(kBT) && !p.scan.expect_close()) {
    token tok;
    if (!p.scan.next(tok) || tok.length > kMaxOwnerName) return p.fail(status::operand(mark_of(kBT)));
    std::memcpy(s.owner_name, p.scan.chars(tok), tok.length);
    s.owner_name[tok.length] = '\0';
    s.owner_name_length = static_cast<uint8_t>(tok.length);
    return true;
  }
  if (s.marks.type_given(kDB3) && !p.scan.expect_close()) {
    token tok;
    if (!p.scan.next(tok)) return p.fail(status::operand(mark_of(kDB3)));
    const char first = p.scan.chars(tok)[0];
    if (tok.length > 0 && (first == 'M' || first == 'm')) {
      s.write_mem_files = true;
      return true;
    }
  }
  if (s.marks.type_given(kGP)) {
    if (!read_byte_list(p, s.gp_record_delimiter) || !read_byte_list(p, s.gp_end_marker))
      return p.fail(status::operand(mark_of(kGP)));
  }
  return true;
}

}  // namespace engine
