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

bool reco_statement(statement_parse& p) {
  run_settings& s = p.settings;
  s.marks.set(kStmtReco);
  s.marks.set_type(kTXT, false);
  if (!p.scan.expect_open() || !p.next_strict_number(s.record_length))
    return p.fail(status::operand(kStmtReco));
  return true;
}

bool bypa_statement(statement_parse& p) {
  run_settings& s = p.settings;
  s.marks.set(kStmtBypa);
  s.bypass_bytes = 0;
  s.keep_header = true;
  // A repeated BYPA replaces the earlier one, also its "one record length".
  s.bypass_is_record_length = false;
  if (!p.scan.expect_open()) {
    s.bypass_is_record_length = true;
    return true;
  }
  if (!p.next_strict_number(s.bypass_bytes)) return p.fail(status::operand(kStmtBypa));
  const int disposition = p.next_keyword(keywords::header_dispositions);
  if (disposition < 0) return p.fail(status::operand(kStmtBypa));
  s.keep_header = disposition == 1;
  return true;
}

bool deli_statement(statement_parse& p) {
  p.settings.marks.set(kStmtDeli);
  if (!p.scan.expect_open()) return true;
  uint16_t code = 0;
  if (!p.next_strict_number(code)) return p.fail(status::operand(kStmtDeli));
  p.settings.field_delimiter = static_cast<uint8_t>(code & 0xFF);
  return true;
}

bool limi_statement(statement_parse& p) {
  p.settings.marks.set(kStmtLimi);
  token tok;
  if (!p.scan.expect_open() || !p.scan.next(tok) ||
      !read_long_number(p.scan.chars(tok), p.settings.record_limit, p.settings.lf_line_ends))
    return p.fail(status::operand(kStmtLimi));
  return true;
}

}  // namespace engine
