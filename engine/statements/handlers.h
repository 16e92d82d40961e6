// The statement handlers and the operand readers they share.
//
// The statement loop calls a handler with the scanner standing just behind
// the statement keyword. A handler reads its operands with the scanner,
// stores its settings in the engine state and returns true, or stores its
// status code with fail() and returns false. Every handler but FILE sets
// its statement mark before it reads anything, so the mark stays set when
// the handler then fails.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"
#include "engine/statements/scanner.h"

namespace engine {

bool file_statement(engine_state& st);       // FILE type [operands]
bool sort_statement(engine_state& st);       // SORT and MERG
bool reco_statement(engine_state& st);       // RECO (n)
bool bypa_statement(engine_state& st);       // BYPA [(n, D|R)]
bool deli_statement(engine_state& st);       // DELI [(n)]
bool limi_statement(engine_state& st);       // LIMI (n), 32-bit
bool work_statement(engine_state& st);       // WORK (drive)
bool paus_statement(engine_state& st);       // PAUS
bool user_statement(engine_state& st);       // USER (c)
bool alts_statement(engine_state& st);       // ALTS (collating file)
// INCL (mark kStmtIncl) and OMIT (mark kStmtOmit).
bool selection_statement(engine_state& st, uint8_t mark);
bool outr_statement(engine_state& st);       // OUTR (item, ...)
bool outf_statement(engine_state& st);       // OUTF (CR)
bool addr_statement(engine_state& st);       // ADDR [(RRN|RBA)]
bool keyo_statement(engine_state& st);       // KEYO [(RRN|RBA)]

// The next token read as a strict 16-bit number (read_number must succeed).
inline bool next_strict_number(engine_state& st, uint16_t& value) {
  token tok;
  return next_token(st, tok) && read_number(token_chars(st, tok), value);
}

// The next token looked up in a keyword table: its index, or -1 when there
// is no token or the table does not hold it.
inline int next_keyword(engine_state& st, const uint8_t* table) {
  token tok;
  if (!next_token(st, tok)) return -1;
  return find_keyword(st, table, tok);
}

// A quoted literal is told from a word by the character in front of it:
// the opening double quote.
inline bool quoted_literal(const engine_state& st, const token& tok) {
  return tok.start > 0 && st.scanner.text[tok.start - 1] == '"';
}

}  // namespace engine
