// The statements that shape the output: OUTR (items), OUTF (CR), ADDR
// [(RRN|RBA)] and KEYO [(RRN|RBA)].
//
// OUTR reads up to 20 items into outrec_table from entry 0: a quoted
// literal of at most 15 characters, an item word (CRLF, RECL, RRN, RBA,
// BT-R, HL-R, ARRN; the placeholder XXXX is refused), or a field given as
// position and length, or as position and a word beginning with E (to the
// end of the record). Item words are looked up before numbers, so RRN is
// never a position and a quoted "CRLF" is a four-character literal. The
// count is stored when expect_close succeeds behind an item. ADDR and KEYO
// only choose the address kind; their output layouts are made after the
// parse.
#include <cstring>

#include "engine/core/status_codes.h"
#include "engine/statements/handlers.h"

namespace engine {
namespace {

// One OUTR item from its first token into item.
bool outr_item(statement_parse& parse, const token& tok, outrec_item& item) {
  const char* chars = parse.scan.chars(tok);
  if (parse.scan.quoted_literal(tok)) {
    if (tok.length > sizeof item.literal) return parse.fail(status::kBadConstant);
    item.item_type = kItemLiteral;
    item.length = tok.length;
    std::memcpy(item.literal, chars, tok.length);
    return true;
  }
  switch (find_keyword(parse.scan, keywords::output_record_items, tok)) {
    case kWordXxxx: return parse.fail(status::kOutrPlaceholder);
    case kWordRecl:
      item.item_type = kItemRecl;
      item.length = 2;
      return true;
    case kWordRrn:
      item.item_type = kItemRrn;
      item.length = 4;
      parse.settings.uses_rrn = true;
      return true;
    case kWordRba:
      item.item_type = kItemRba;
      item.length = 4;
      parse.settings.uses_rba = true;
      return true;
    case kWordCrlf:
      item.item_type = kItemLiteral;
      item.length = 2;
      item.literal[0] = 0x0D;
      item.literal[1] = 0x0A;
      item.line_end = true;
      return true;
    case kWordBtR:
      item.item_type = kItemBtR;
      item.length = 5;
      return true;
    case kWordHlR:
      item.item_type = kItemHlR;
      item.length = 2;
      return true;
    case kWordArrn:
      item.item_type = kItemArrn;
      item.length = 6;
      parse.settings.uses_rrn = true;
      return true;
    default: break;
  }
  if (!read_number(chars, item.position, parse.settings.lf_line_ends))
    return parse.fail(status::operand(kStmtOutr));
  token second;
  if (!parse.scan.next(second)) return parse.fail(status::operand(kStmtOutr));
  const char* length_chars = parse.scan.chars(second);
  if (second.length > 0 && (length_chars[0] == 'E' || length_chars[0] == 'e')) {
    item.item_type = kItemToEnd;
    return true;
  }
  // The length is read leniently: a failed reading counts when it has a value.
  if (!read_number(length_chars, item.length, parse.settings.lf_line_ends) && item.length == 0)
    return parse.fail(status::operand(kStmtOutr));
  item.item_type = kItemField;
  return true;
}

// ADDR and KEYO: no parenthesis keeps RRN; inside one, RRN or RBA.
bool read_address_kind(statement_parse& parse, address_kind& kind, uint16_t failure) {
  kind = address_kind::rrn;
  if (!parse.scan.expect_open()) return true;
  const int found = parse.next_keyword(keywords::address_kinds);
  if (found < 0) return parse.fail(failure);
  kind = static_cast<address_kind>(found);
  return true;
}

}  // namespace

bool outr_statement(statement_parse& parse) {
  parse.settings.marks.set(kStmtOutr);
  if (!parse.scan.expect_open()) return parse.fail(status::operand(kStmtOutr));
  uint16_t count = 0;
  for (;;) {
    token tok;
    if (!parse.scan.next(tok)) return parse.fail(status::operand(kStmtOutr));
    outrec_item item;
    if (!outr_item(parse, tok, item)) return false;
    parse.settings.outrec.at(count++) = item;
    if (parse.scan.expect_close()) {
      parse.settings.outrec.set_count(count);
      return true;
    }
    if (count == outrec_table::capacity) return parse.fail(status::kTooManyEntries);
  }
}

bool outf_statement(statement_parse& parse) {
  parse.settings.marks.set(kStmtOutf);
  if (!parse.scan.expect_open() || parse.next_keyword(keywords::output_file_kinds) != 0)
    return parse.fail(status::operand(kStmtOutf));
  return true;
}

bool addr_statement(statement_parse& parse) {
  parse.settings.marks.set(kStmtAddr);
  return read_address_kind(parse, parse.settings.addr_kind, status::operand(kStmtAddr));
}

bool keyo_statement(statement_parse& parse) {
  parse.settings.marks.set(kStmtKeyo);
  return read_address_kind(parse, parse.settings.keyo_kind, status::operand(kStmtKeyo));
}

}  // namespace engine
