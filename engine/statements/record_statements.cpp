// The statements that shape the reading of records: RECO (n), BYPA
// [(n, D|R)], DELI [(n)] and LIMI (n).
//
// RECO sets the fixed record length and clears the TXT mark (the derived
// settings make the type FIX unless it is FE). BYPA without a parenthesis
// bypasses one record length, which is known only after parsing; with one
// it needs both the byte count and the disposition (D drops the header, R
// keeps it). DELI gives the field delimiter by its character code. LIMI
// reads a 32-bit count, whose reader does not take the text's terminating
// zero as the end of the number.
#include "engine/statements/handlers.h"

namespace engine {

bool reco_statement(engine_state& st) {
  set_mark(st, kStmtReco);
  st.file_type_flags[kTXT] = 0;
  if (!expect_open(st) || !next_strict_number(st, st.record_length))
    return fail(st, status::operand(kStmtReco));
  return true;
}

bool bypa_statement(engine_state& st) {
  set_mark(st, kStmtBypa);
  st.bypass_bytes = 0;
  st.keep_header = 1;
  // A repeated BYPA replaces the earlier one, also its "one record length".
  st.bypass_is_record_length = 0;
  if (!expect_open(st)) {
    st.bypass_is_record_length = 1;
    return true;
  }
  if (!next_strict_number(st, st.bypass_bytes)) return fail(st, status::operand(kStmtBypa));
  const int disposition = next_keyword(st, keywords::header_dispositions);
  if (disposition < 0) return fail(st, status::operand(kStmtBypa));
  st.keep_header = static_cast<uint8_t>(disposition);
  return true;
}

bool deli_statement(engine_state& st) {
  set_mark(st, kStmtDeli);
  if (!expect_open(st)) return true;
  uint16_t code = 0;
  if (!next_strict_number(st, code)) return fail(st, status::operand(kStmtDeli));
  st.field_delimiter = static_cast<uint8_t>(code & 0xFF);
  return true;
}

bool limi_statement(engine_state& st) {
  set_mark(st, kStmtLimi);
  token tok;
  if (!expect_open(st) || !next_token(st, tok) ||
      !read_long_number(token_chars(st, tok), st.record_limit))
    return fail(st, status::operand(kStmtLimi));
  return true;
}

}  // namespace engine
