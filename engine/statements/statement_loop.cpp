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

bool run_statement(statement_parse& parse, int keyword) {
  switch (keyword) {
    case kKwAddr: return addr_statement(parse);
    case kKwAlts: return alts_statement(parse);
    case kKwBypa: return bypa_statement(parse);
    case kKwDeli: return deli_statement(parse);
    case kKwFile: return file_statement(parse);
    case kKwIncl: return selection_statement(parse, kStmtIncl);
    case kKwKeyo: return keyo_statement(parse);
    case kKwLimi: return limi_statement(parse);
    case kKwMerg: return sort_statement(parse);
    case kKwOmit: return selection_statement(parse, kStmtOmit);
    case kKwOutf: return outf_statement(parse);
    case kKwOutr: return outr_statement(parse);
    case kKwPaus: return paus_statement(parse);
    case kKwReco: return reco_statement(parse);
    case kKwSort: return sort_statement(parse);
    case kKwUser: return user_statement(parse);
    case kKwWork: return work_statement(parse);
    default: return parse.fail(status::kNotAStatement);
  }
}

}  // namespace

bool parse_statements(const run_context& run, run_settings& settings, run_status& status,
                      statement_trace* trace) {
  settings.alt_key_used = false;
  settings.lf_line_ends = run.options.lf_line_ends;
  scanner scan(run.request.control_statements, run.request.control_length);
  statement_parse parse{scan, settings, status, run.dos, run.options};
  token tok;
  while (scan.next(tok)) {
    if (static_cast<uint8_t>(scan.chars(tok)[0]) == kEndOfFileByte) break;
    const int keyword = find_keyword(scan, keywords::statements, tok);
    const bool ok = keyword >= 0 ? run_statement(parse, keyword) : parse.fail(status::kNotAStatement);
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
