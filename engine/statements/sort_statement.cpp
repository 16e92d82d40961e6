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

bool sort_statement(statement_parse& p) {
  run_settings& s = p.settings;
  s.marks.set(kStmtSort);
  uint16_t count = 0;
  for (;;) {
    key_entry key;
    token tok;
    if (!p.scan.next(tok)) return p.fail(status::operand(kStmtSort));
    const char* chars = p.scan.chars(tok);
    if (tok.length > 0 && chars[0] == '#') {
      if (!read_number(chars + 1, key.position, p.settings.lf_line_ends) || key.position == 0)
        return p.fail(status::kBadPosition);
      key.length = 0;
    } else {
      if (!read_number(chars, key.position, p.settings.lf_line_ends) || key.position == 0)
        return p.fail(status::kBadPosition);
      if (!p.next_strict_number(key.length)) return p.fail(status::kBadLength);
    }
    const int type = p.next_keyword(keywords::key_types);
    if (type < 0) return p.fail(status::kBadType);
    if (type == kALT) s.alt_key_used = true;
    key.key_type = static_cast<key_type_index>(type);
    const int order = p.next_keyword(keywords::orders);
    if (order < 0) return p.fail(status::kBadOrder);
    key.descending = order == 1;
    s.keys.at(count++) = key;
    if (p.scan.expect_close()) {
      s.keys.set_count(count);
      return true;
    }
    if (count == key_table::capacity) return p.fail(status::kTooManyEntries);
  }
}

}  // namespace engine
