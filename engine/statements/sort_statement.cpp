// SORT key [key ...] and MERG key [key ...]: one handler, mark SORT.
//
// A key is position, length, type, order (26,4,C,D) or #field, type, order
// (#3,C,A). No opening parenthesis is looked for: the first key begins
// with the next token, and the statement ends only where expect_close
// succeeds behind a key's order word. The keys fill the key table from
// its first entry in the order written; the count is stored at the end.
#include "engine/core/status_codes.h"
#include "engine/statements/handlers.h"

namespace engine {

bool sort_statement(statement_parse& parse) {
  run_settings& settings = parse.settings;
  settings.marks.set(kStmtSort);
  uint16_t count = 0;
  for (;;) {
    key_entry key;
    token tok;
    if (!parse.scan.next(tok)) return parse.fail(status::operand(kStmtSort));
    const char* chars = parse.scan.chars(tok);
    if (tok.length > 0 && chars[0] == '#') {
      if (!read_number(chars + 1, key.position, parse.settings.lf_line_ends) || key.position == 0)
        return parse.fail(status::kBadPosition);
      key.length = 0;
    } else {
      if (!read_number(chars, key.position, parse.settings.lf_line_ends) || key.position == 0)
        return parse.fail(status::kBadPosition);
      if (!parse.next_strict_number(key.length)) return parse.fail(status::kBadLength);
    }
    const int type = parse.next_keyword(keywords::key_types);
    if (type < 0) return parse.fail(status::kBadType);
    if (type == kALT) settings.alt_key_used = true;
    key.key_type = static_cast<key_type_index>(type);
    const int order = parse.next_keyword(keywords::orders);
    if (order < 0) return parse.fail(status::kBadOrder);
    key.descending = order == kDescending;
    settings.keys.at(count++) = key;
    if (parse.scan.expect_close()) {
      settings.keys.set_count(count);
      return true;
    }
    if (count == key_table::capacity) return parse.fail(status::kTooManyEntries);
  }
}

}  // namespace engine
