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
bool read_byte_list(statement_parse& parse, byte_list& list) {
  uint16_t count = 0;
  if (!parse.scan.expect_open()) return false;
  for (;;) {
    uint16_t value = 0;
    if (!parse.next_strict_number(value)) return false;
    list.at(count++) = static_cast<uint8_t>(value & 0xFF);
    if (parse.scan.expect_close()) return list.set_count(count);
    if (count == byte_list::capacity) return false;
  }
}

}  // namespace

bool file_statement(statement_parse& parse) {
  run_settings& settings = parse.settings;
  settings.marks.set_type(kTXT, false);
  const int type = parse.next_keyword(keywords::file_types);
  if (type < 0) return parse.fail(status::kBadFileType);
  settings.file_type = static_cast<file_type_index>(type);
  settings.marks.set_type(settings.file_type);

  if (settings.marks.type_given(kFIX)) {
    if (!parse.next_strict_number(settings.record_length)) return parse.fail(status::operand(mark_of(kFIX)));
    return true;
  }
  if (settings.marks.type_given(kFE)) {
    if (parse.scan.expect_close()) {
      settings.eof_char = kEndOfFileByte;
      return true;
    }
    uint16_t value = 0;
    if (!parse.next_strict_number(value)) return parse.fail(status::operand(mark_of(kFE)));
    settings.eof_char = static_cast<uint8_t>(value & 0xFF);
    return true;
  }
  if (settings.marks.type_given(kBT) && !parse.scan.expect_close()) {
    token tok;
    if (!parse.scan.next(tok) || tok.length > kMaxOwnerName) return parse.fail(status::operand(mark_of(kBT)));
    std::memcpy(settings.owner_name, parse.scan.chars(tok), tok.length);
    settings.owner_name[tok.length] = '\0';
    settings.owner_name_length = static_cast<uint8_t>(tok.length);
    return true;
  }
  if (settings.marks.type_given(kDB3) && !parse.scan.expect_close()) {
    token tok;
    if (!parse.scan.next(tok)) return parse.fail(status::operand(mark_of(kDB3)));
    const char first = parse.scan.chars(tok)[0];
    if (tok.length > 0 && (first == 'M' || first == 'm')) {
      settings.write_mem_files = true;
      return true;
    }
  }
  if (settings.marks.type_given(kGP)) {
    if (!read_byte_list(parse, settings.gp_record_delimiter) ||
        !read_byte_list(parse, settings.gp_end_marker))
      return parse.fail(status::operand(mark_of(kGP)));
  }
  return true;
}

}  // namespace engine
