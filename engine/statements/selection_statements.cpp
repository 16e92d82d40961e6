// INCL (conditions) and OMIT (conditions): the parse into condition_table.
//
// The condition is a group: "(" items joined by connectors ")", an item
// being a group or a comparison (position, length, type, comparison,
// constant; or #field, type, comparison, constant). Connectors have equal
// precedence and apply from left to right; any word beginning with A is
// AND, with O is OR.
//
// The table is written in reverse Polish order with a stack of markers:
// group-open, operand (a finished comparison or group) and connector. A
// comparison goes into the current entry and is pushed as an operand; after
// every operand pushed, one reduction runs: when the marker below the top
// operand is AND or OR, the next entry becomes that operator and the
// connector with the top operand leaves the stack (the operand below now
// stands for both). A closing parenthesis needs a group-open right below
// the top operand; the group then stands as one operand. Invariant: the
// stack alternates operands and connectors inside each open group, and
// every AND or OR on it waits for its right operand. The connector
// placeholder XXX is pushed but never reduced, so it ends in a structure
// error. The table holds 20 entries; a 21st fails with 206 before anything
// is stored.
#include <cstring>

#include "engine/core/status_codes.h"
#include "engine/numbers/constant_conversion.h"
#include "engine/statements/handlers.h"

namespace engine {
namespace {

enum marker : uint8_t { kGroupOpen = 0xF0, kOperand = 0xF1 };  // else connector index

constexpr int kMaxMarkers = 512;  // more than one marker per character of a text

struct selection_parse {
  selection_parse(statement_parse& statement, uint16_t error) : parse(statement), structure_error(error) {}

  statement_parse& parse;
  uint16_t structure_error;
  uint8_t stack[kMaxMarkers] = {};
  int top = 0;  // markers in use
  int depth = 0;
  uint16_t entry = 0;  // index of the current entry

  bool push(uint8_t m) {
    if (top == kMaxMarkers) return parse.fail(structure_error);
    stack[top++] = m;
    return true;
  }
  // The marker below the top operand, or 0xFF when there is none.
  uint8_t below_top() const { return top >= 2 ? stack[top - 2] : 0xFF; }

  bool advance() {
    if (entry + 1 >= condition_table::capacity) return parse.fail(status::kTooManyEntries);
    ++entry;
    return true;
  }

  bool reduce() {
    const uint8_t m = below_top();
    if (m != kCondAnd && m != kCondOr) return true;
    if (!advance()) return false;
    condition_entry op;
    op.entry_type = static_cast<condition_entry_type>(m);
    parse.settings.conditions.at(entry) = op;
    top -= 2;  // the top operand and the connector; the operand below stays
    return true;
  }

  bool comparison();
  bool run();
};

bool selection_parse::comparison() {
  condition_entry c;
  c.entry_type = kCondCompare;
  token tok;
  if (!parse.scan.next(tok)) return parse.fail(structure_error);
  const char* chars = parse.scan.chars(tok);
  // Position and field number are read leniently: a failed reading counts
  // when it has a value.
  const bool field_number = tok.length > 0 && chars[0] == '#';
  if (!read_number(field_number ? chars + 1 : chars, c.position, parse.settings.lf_line_ends) &&
      c.position == 0)
    return parse.fail(status::kBadPosition);
  if (!field_number && !parse.next_strict_number(c.length)) return parse.fail(status::kBadLength);
  const int type = parse.next_keyword(keywords::condition_types);
  if (type < 0) return parse.fail(status::kBadType);
  c.key_type = static_cast<key_type_index>(type);
  const int cmp = parse.next_keyword(keywords::comparisons);
  if (cmp < 0) return parse.fail(status::kBadComparison);
  c.comparison = static_cast<comparison_index>(cmp);
  if (!parse.scan.next(tok) || tok.length > sizeof c.literal) return parse.fail(status::kBadConstant);
  std::memcpy(c.literal, parse.scan.chars(tok), tok.length);
  c.literal_length = tok.length;
  if (!convert_constant(c.key_type, c.literal, c.literal_length)) return parse.fail(status::kBadConstant);
  parse.settings.conditions.at(entry) = c;
  return true;
}

bool selection_parse::run() {
  for (;;) {
    while (parse.scan.expect_open()) {
      ++depth;
      if (!push(kGroupOpen)) return false;
    }
    if (!comparison() || !push(kOperand) || !reduce()) return false;
    for (;;) {
      if (!parse.scan.expect_close()) break;
      if (below_top() != kGroupOpen) return parse.fail(structure_error);
      top -= 2;
      --depth;
      if (depth == 0) {
        if (parse.scan.expect_close()) return parse.fail(structure_error);
        parse.settings.conditions.set_count(static_cast<uint16_t>(entry + 1));
        return true;
      }
      if (!push(kOperand) || !reduce()) return false;
    }
    token tok;
    if (!parse.scan.next(tok)) return parse.fail(status::kTooManyEntries);
    const int connector = find_keyword(parse.scan, keywords::connectors, tok);
    if (connector < 0) return parse.fail(status::kBadConnector);
    if (!push(static_cast<uint8_t>(connector)) || !advance()) return false;
  }
}

}  // namespace

bool selection_statement(statement_parse& parse, statement_number mark) {
  parse.settings.marks.set(mark);
  const uint16_t structure_error =
      parse.settings.marks.given(kStmtIncl) ? status::operand(kStmtIncl) : status::operand(kStmtOmit);
  selection_parse selection(parse, structure_error);
  return selection.run();
}

}  // namespace engine
