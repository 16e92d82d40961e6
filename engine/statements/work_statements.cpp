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

bool work_statement(statement_parse& parse) {
  parse.settings.marks.set(kStmtWork);
  token tok;
  if (!parse.scan.expect_open() || !parse.scan.next(tok)) return parse.fail(status::operand(kStmtWork));
  if (find_keyword(parse.scan, keywords::drive_letters, tok) < 0)
    return parse.fail(status::operand(kStmtWork));
  parse.settings.work_drive[0] = parse.scan.chars(tok)[0];
  parse.settings.work_drive[1] = ':';
  return true;
}

bool user_statement(statement_parse& parse) {
  parse.settings.marks.set(kStmtUser);
  token tok;
  if (!parse.scan.expect_open() || !parse.scan.next(tok) || tok.length == 0)
    return parse.fail(status::operand(kStmtUser));
  parse.settings.user_char = parse.scan.chars(tok)[0];
  return true;
}

bool paus_statement(statement_parse& parse) {
  parse.settings.marks.set(kStmtPaus);
  return true;
}

}  // namespace engine
