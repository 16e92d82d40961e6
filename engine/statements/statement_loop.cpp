// The statement loop: one statement keyword after the other, each handed
// to its handler, until the text ends (or a token beginning with 1Ah, the
// end-of-file character of a text file, ends it early). An unknown keyword
// fails with 201. The conflict check and the derived settings close the
// parse; their result is the parse's result.
#include "engine/statements/handlers.h"
#include "engine/statements/statements.h"

namespace engine {
namespace {

bool run_statement(engine_state& st, int keyword) {
  switch (keyword) {
    case kKwAddr: return addr_statement(st);
    case kKwAlts: return alts_statement(st);
    case kKwBypa: return bypa_statement(st);
    case kKwDeli: return deli_statement(st);
    case kKwFile: return file_statement(st);
    case kKwIncl: return selection_statement(st, kStmtIncl);
    case kKwKeyo: return keyo_statement(st);
    case kKwLimi: return limi_statement(st);
    case kKwMerg: return sort_statement(st);
    case kKwOmit: return selection_statement(st, kStmtOmit);
    case kKwOutf: return outf_statement(st);
    case kKwOutr: return outr_statement(st);
    case kKwPaus: return paus_statement(st);
    case kKwReco: return reco_statement(st);
    case kKwSort: return sort_statement(st);
    case kKwUser: return user_statement(st);
    case kKwWork: return work_statement(st);
    default: return fail(st, status::kNotAStatement);
  }
}

}  // namespace

bool parse_statements(engine_state& st) {
  st.alt_key_used = 0;
  point_scanner(st, st.request->control_statements, st.request->control_length);
  token tok;
  while (next_token(st, tok)) {
    if (static_cast<uint8_t>(token_chars(st, tok)[0]) == 0x1A) break;
    const int keyword = find_keyword(st, keywords::statements, tok);
    if (keyword < 0) return fail(st, status::kNotAStatement);
    if (!run_statement(st, keyword)) return false;
  }
  return check_conflicts(st) && derive_settings(st);
}

}  // namespace engine
