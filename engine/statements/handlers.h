// The statement handlers and the operand readers they share.
//
// The statement loop calls a handler with the scanner standing just behind
// the statement keyword. A handler reads its operands with the scanner,
// stores its settings and returns true, or stores its status code and
// returns false. Every handler but FILE sets its statement mark before it
// reads anything, so the mark stays set when the handler then fails.
#pragma once

#include <cstdint>

#include "engine/core/run_options.h"
#include "engine/core/run_status.h"
#include "engine/core/settings.h"
#include "engine/statements/scanner.h"
#include "platform/dos.h"

namespace engine {

// What a handler works on.
struct statement_parse {
  scanner& scan;
  run_settings& settings;
  run_status& status;
  dos::services& dos;          // ALTS reads its collating file while the statements are parsed
  const run_options& options;  // the longest name ALTS may give

  bool fail(uint16_t code) { return engine::fail(status, code); }

  // The next token read as a strict 16-bit number (read_number must succeed).
  bool next_strict_number(uint16_t& value) {
    token tok;
    return scan.next(tok) && read_number(scan.chars(tok), value, settings.lf_line_ends);
  }

  // The next token looked up in a keyword table: its index, or -1 when
  // there is no token or the table does not hold it.
  int next_keyword(keyword_table table) {
    token tok;
    if (!scan.next(tok)) return -1;
    return find_keyword(scan, table, tok);
  }
};

bool file_statement(statement_parse& parse);  // FILE type [operands]
bool sort_statement(statement_parse& parse);  // SORT and MERG
bool reco_statement(statement_parse& parse);  // RECO (n)
bool bypa_statement(statement_parse& parse);  // BYPA [(n, D|R)]
bool deli_statement(statement_parse& parse);  // DELI [(n)]
bool limi_statement(statement_parse& parse);  // LIMI (n), 32-bit
bool work_statement(statement_parse& parse);  // WORK (drive)
bool paus_statement(statement_parse& parse);  // PAUS
bool user_statement(statement_parse& parse);  // USER (c)
bool alts_statement(statement_parse& parse);  // ALTS (collating file)
// INCL (mark kStmtIncl) and OMIT (mark kStmtOmit).
bool selection_statement(statement_parse& parse, statement_number mark);
bool outr_statement(statement_parse& parse);  // OUTR (item, ...)
bool outf_statement(statement_parse& parse);  // OUTF (CR)
bool addr_statement(statement_parse& parse);  // ADDR [(RRN|RBA)]
bool keyo_statement(statement_parse& parse);  // KEYO [(RRN|RBA)]

}  // namespace engine
