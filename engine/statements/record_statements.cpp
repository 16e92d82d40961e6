// The statements that shape the reading of records: RECO (n), BYPA
// [(n, D|R)], DELI [(n)] and LIMI (n).
//
// RECO gives a fixed record length and clears the TXT mark; after the parse
// the type becomes FIX unless FE was named. BYPA alone skips one record
// length, known only once the whole text is read; in parentheses it needs
// the byte count and a D (drop the skipped bytes) or R (keep them ahead of
// the output). DELI names the field delimiter by its character code. LIMI
// reads a 32-bit count, whose reader does not end a number at the text's
// terminating zero.
#include "engine/core/status_codes.h"
#include "engine/statements/handlers.h"

namespace engine {

bool reco_statement(statement_parse& parse) {
  run_settings& settings = parse.settings;
  settings.marks.set(kStmtReco);
  settings.marks.set_type(kTXT, false);
  if (!parse.scan.expect_open() || !parse.next_strict_number(settings.record_length))
    return parse.fail(status::operand(kStmtReco));
  return true;
}

bool bypa_statement(statement_parse& parse) {
  run_settings& settings = parse.settings;
  settings.marks.set(kStmtBypa);
  settings.bypass_bytes = 0;
  settings.keep_header = true;
  // A repeated BYPA replaces the earlier one, also its "one record length".
  settings.bypass_is_record_length = false;
  if (!parse.scan.expect_open()) {
    settings.bypass_is_record_length = true;
    return true;
  }
  if (!parse.next_strict_number(settings.bypass_bytes)) return parse.fail(status::operand(kStmtBypa));
  const int disposition = parse.next_keyword(keywords::header_dispositions);
  if (disposition < 0) return parse.fail(status::operand(kStmtBypa));
  settings.keep_header = disposition == kKeepHeader;
  return true;
}

bool deli_statement(statement_parse& parse) {
  parse.settings.marks.set(kStmtDeli);
  if (!parse.scan.expect_open()) return true;
  uint16_t code = 0;
  if (!parse.next_strict_number(code)) return parse.fail(status::operand(kStmtDeli));
  parse.settings.field_delimiter = static_cast<uint8_t>(code & 0xFF);
  return true;
}

bool limi_statement(statement_parse& parse) {
  parse.settings.marks.set(kStmtLimi);
  token tok;
  if (!parse.scan.expect_open() || !parse.scan.next(tok) ||
      !read_long_number(parse.scan.chars(tok), parse.settings.record_limit, parse.settings.lf_line_ends))
    return parse.fail(status::operand(kStmtLimi));
  return true;
}

}  // namespace engine
