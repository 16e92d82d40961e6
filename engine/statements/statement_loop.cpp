// The statement loop: keyword after keyword, each statement handed to its
// handler, until the text is used up. A token that starts with 1Ah (the end
// byte of a text file) ends the text early; a word that is no statement
// keyword fails with 201. The conflict check and the derived settings run
// last and decide the outcome.
//
// When a statement fails, the facts point at the last token the scanner
// delivered (the one the handler could not take), or at the end of the
// text when the handler found none; a handler that failed on a file (ALTS)
// keeps the facts of that file.
#include "engine/core/status_codes.h"
#include "engine/statements/handlers.h"
#include "engine/statements/statements.h"

namespace engine {
namespace {

bool run_statement(statement_parse& p, int keyword) {
  switch (keyword) {
    case kKwAddr: return addr_statement(p);
    case kKwAlts: return alts_statement(p);
    case kKwBypa: return bypa_statement(p);
    case kKwDeli: return deli_statement(p);
    case kKwFile: return file_statement(p);
    case kKwIncl: return selection_statement(p, kStmtIncl);
    case kKwKeyo: return keyo_statement(p);
    case kKwLimi: return limi_statement(p);
    case kKwMerg: return sort_statement(p);
    case kKwOmit: return selection_statement(p, kStmtOmit);
    case kKwOutf: return outf_statement(p);
    case kKwOutr: return outr_statement(p);
    case kKwPaus: return paus_statement(p);
    case kKwReco: return reco_statement(p);
    case kKwSort: return sort_statement(p);
    case kKwUser: return user_statement(p);
    case kKwWork: return work_statement(p);
    default: return p.fail(status::kNotAStatement);
  }
}

}  // namespace

bool parse_statements(const run_context& run, run_settings& settings, run_status& status,
                      statement_trace* trace) {
  settings.alt_key_used = false;
  settings.lf_line_ends = run.options.lf_line_ends;
  scanner scan(run.request.control_statements, run.request.control_length);
  statement_parse p{scan, settings, status, run.dos};
  token tok;
  while (scan.next(tok)) {
    if (static_cast<uint8_t>(scan.chars(tok)[0]) == kEndOfFileByte) break;
    const int keyword = find_keyword(scan, keywords::statements, tok);
    const bool ok = keyword >= 0 ? run_statement(p, keyword) : p.fail(status::kNotAStatement);
    const token& at = scan.last();
    if (trace) {
      const uint16_t end = ok ? scan.position() : static_cast<uint16_t>(at.start + at.length);
      trace->push_back({tok.start, static_cast<uint16_t>(end > tok.start ? end - tok.start : 0), keyword});
    }
    if (!ok) {
      if (status.facts.cause == failure_cause::none)
        status.facts = text_place(caller_text::control_statements, at.start, at.length);
      return false;
    }
  }
  return check_conflicts(settings, status) && derive_settings(settings, status);
}

}  // namespace engine
