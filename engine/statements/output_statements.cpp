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

#include "engine/statements/handlers.h"

namespace engine {
namespace {

enum item_word : int {
  kWordXxxx = 0, kWordRecl = 1, kWordRrn = 2, kWordRba = 3, kWordCrlf = 4,
  kWordBtR = 5, kWordHlR = 6, kWordArrn = 7,
};

// One OUTR item from its first token into item.
bool outr_item(engine_state& st, const token& tok, outrec_item& item) {
  const char* chars = token_chars(st, tok);
  if (quoted_literal(st, tok)) {
    if (tok.length > sizeof item.literal) return fail(st, status::kBadConstant);
    item.item_type = kItemLiteral;
    item.length = tok.length;
    std::memcpy(item.literal, chars, tok.length);
    return true;
  }
  switch (find_keyword(st, keywords::output_record_items, tok)) {
    case kWordXxxx: return fail(st, status::kOutrPlaceholder);
    case kWordRecl: item.item_type = kItemRecl; item.length = 2; return true;
    case kWordRrn: item.item_type = kItemRrn; item.length = 4; st.uses_rrn = 1; return true;
    case kWordRba: item.item_type = kItemRba; item.length = 4; st.uses_rba = 1; return true;
    case kWordCrlf:
      item.item_type = kItemLiteral;
      item.length = 2;
      item.literal[0] = 0x0D;
      item.literal[1] = 0x0A;
      return true;
    case kWordBtR: item.item_type = kItemBtR; item.length = 5; return true;
    case kWordHlR: item.item_type = kItemHlR; item.length = 2; return true;
    case kWordArrn: item.item_type = kItemArrn; item.length = 6; st.uses_rrn = 1; return true;
    default: break;
  }
  if (!read_number(chars, item.position)) return fail(st, status::operand(kStmtOutr));
  token second;
  if (!next_token(st, second)) return fail(st, status::operand(kStmtOutr));
  const char* length_chars = token_chars(st, second);
  if (second.length > 0 && (length_chars[0] == 'E' || length_chars[0] == 'e')) {
    item.item_type = kItemToEnd;
    return true;
  }
  // The length is read leniently: a failed reading counts when it has a value.
  if (!read_number(length_chars, item.length) && item.length == 0)
    return fail(st, status::operand(kStmtOutr));
  item.item_type = kItemField;
  return true;
}

// ADDR and KEYO: no parenthesis keeps RRN; inside one, RRN or RBA.
bool address_kind(engine_state& st, uint8_t& kind, uint16_t failure) {
  kind = 0;
  if (!expect_open(st)) return true;
  const int found = next_keyword(st, keywords::address_kinds);
  if (found < 0) return fail(st, failure);
  kind = static_cast<uint8_t>(found);
  return true;
}

}  // namespace

bool outr_statement(engine_state& st) {
  set_mark(st, kStmtOutr);
  if (!expect_open(st)) return fail(st, status::operand(kStmtOutr));
  uint16_t count = 0;
  for (;;) {
    token tok;
    if (!next_token(st, tok)) return fail(st, status::operand(kStmtOutr));
    outrec_item item;
    if (!outr_item(st, tok, item)) return false;
    st.outrec_table.entries[count++] = item;
    if (expect_close(st)) {
      st.outrec_table.count = count;
      return true;
    }
    if (count == outrec_table_t::capacity) return fail(st, status::kTooManyEntries);
  }
}

bool outf_statement(engine_state& st) {
  set_mark(st, kStmtOutf);
  if (!expect_open(st) || next_keyword(st, keywords::output_file_kinds) != 0)
    return fail(st, status::operand(kStmtOutf));
  return true;
}

bool addr_statement(engine_state& st) {
  set_mark(st, kStmtAddr);
  return address_kind(st, st.addr_kind, status::operand(kStmtAddr));
}

bool keyo_statement(engine_state& st) {
  set_mark(st, kStmtKeyo);
  return address_kind(st, st.keyo_kind, status::operand(kStmtKeyo));
}

}  // namespace engine
