// The statements about work files and the operator: WORK (drive), USER
// (c) and PAUS.
//
// WORK takes the drive from the first letter of its token, in either case;
// that letter as written and a colon go in front of every work-file name.
// USER puts the first character of its token in the place of the first "0"
// of the work files' extension (USER (A) gives SORTWORK.A01 and so on).
// PAUS only sets its mark, which asks for the diskette prompt before the
// output file is created.
#include "engine/core/status_codes.h"
#include "engine/statements/handlers.h"

namespace engine {

bool work_statement(statement_parse& p) {
  p.settings.marks.set(kStmtWork);
  token tok;
  if (!p.scan.expect_open() || !p.scan.next(tok)) return p.fail(status::operand(kStmtWork));
  if (find_keyword(p.scan, keywords::drive_letters, tok) < 0) return p.fail(status::operand(kStmtWork));
  p.settings.work_drive[0] = p.scan.chars(tok)[0];
  p.settings.work_drive[1] = ':';
  return true;
}

bool user_statement(statement_parse& p) {
  p.settings.marks.set(kStmtUser);
  token tok;
  if (!p.scan.expect_open() || !p.scan.next(tok) || tok.length == 0)
    return p.fail(status::operand(kStmtUser));
  p.settings.user_char = p.scan.chars(tok)[0];
  return true;
}

bool paus_statement(statement_parse& p) {
  p.settings.marks.set(kStmtPaus);
  return true;
}

}  // namespace engine
