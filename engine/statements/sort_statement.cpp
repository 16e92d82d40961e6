// SORT key [key ...] and MERG key [key ...]: one handler, mark SORT.
//
// A key is position, length, type, order (26,4,C,D) or #field, type, order
// (#3,C,A). No opening parenthesis is looked for: the keys begin with the
// next token, and the statement ends only where expect_close succeeds
// behind a key's order word. The keys go into key_table from entry 0 in
// the order written; the count is stored when the statement ends.
#include "engine/statements/handlers.h"

namespace engine {

bool sort_statement(engine_state& st) {
  set_mark(st, kStmtSort);
  uint16_t count = 0;
  for (;;) {
    key_entry key;
    token tok;
    if (!next_token(st, tok)) return fail(st, status::operand(kStmtSort));
    const char* chars = token_chars(st, tok);
    if (tok.length > 0 && chars[0] == '#') {
      if (!read_number(chars + 1, key.position) || key.position == 0)
        return fail(st, status::kBadPosition);
      key.length = 0;
    } else {
      if (!read_number(chars, key.position) || key.position == 0)
        return fail(st, status::kBadPosition);
      if (!next_strict_number(st, key.length)) return fail(st, status::kBadLength);
    }
    const int type = next_keyword(st, keywords::key_types);
    if (type < 0) return fail(st, status::kBadType);
    if (type == kALT) st.alt_key_used = 1;
    key.key_type = static_cast<uint8_t>(type);
    const int order = next_keyword(st, keywords::orders);
    if (order < 0) return fail(st, status::kBadOrder);
    key.descending = static_cast<uint8_t>(order);
    st.key_table.entries[count++] = key;
    if (expect_close(st)) {
      st.key_table.count = count;
      return true;
    }
    if (count == key_table_t::capacity) return fail(st, status::kTooManyEntries);
  }
}

}  // namespace engine
