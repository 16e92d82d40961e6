// The statements about work files and the operator: WORK (drive), USER
// (c) and PAUS.
//
// WORK takes the drive from the first letter of its token, in either case:
// the prefix of every work-file name is that letter as written and a
// colon, the drive number is A = 1 to Z = 26. USER puts the first character
// of its token in place of the first "0" of the work files' extension
// ("SORTWORK.00" becomes "SORTWORK.A0" for USER (A)). PAUS only sets its
// mark, which asks for the diskette prompt before the output is created.
#include "engine/statements/handlers.h"

namespace engine {
namespace {

constexpr int kExtensionStart = 9;  // the first "0" behind the dot of "SORTWORK.00"

}  // namespace

bool work_statement(engine_state& st) {
  set_mark(st, kStmtWork);
  token tok;
  if (!expect_open(st) || !next_token(st, tok)) return fail(st, status::operand(kStmtWork));
  const int drive = find_keyword(st, keywords::drive_letters, tok);
  if (drive < 0) return fail(st, status::operand(kStmtWork));
  st.work_drive[0] = token_chars(st, tok)[0];
  st.work_drive[1] = ':';
  st.work_drive_number = static_cast<uint8_t>(drive + 1);
  return true;
}

bool user_statement(engine_state& st) {
  set_mark(st, kStmtUser);
  token tok;
  if (!expect_open(st) || !next_token(st, tok) || tok.length == 0)
    return fail(st, status::operand(kStmtUser));
  st.work_file_name[kExtensionStart] = token_chars(st, tok)[0];
  return true;
}

bool paus_statement(engine_state& st) {
  set_mark(st, kStmtPaus);
  return true;
}

}  // namespace engine
