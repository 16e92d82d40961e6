// derive_settings: the settings that follow from the statements as a whole,
// made once the whole text is parsed and the conflict check has passed.
//
// In order: an ALT key needs ALTS (242); BYPA without operands bypasses one
// record length; ADDR and KEYO ask for record numbers or byte addresses;
// RECO makes the type FIX unless it is FE, and FE needs RECO (243); file
// type CI, ADDR and KEYO each make the output layout (CI: the HL-R prefix
// and the record from position 3 on; ADDR: the address alone; KEYO: the
// address and every sort key, which must have a length, 244); OUTF puts its
// own header where a kept input header would go. The conflict table never
// lets two of CI, ADDR, KEYO and OUTR meet, so no layout that a statement
// built is replaced.
#include "engine/statements/statements.h"

namespace engine {
namespace {

outrec_item address_item(uint8_t kind) {
  outrec_item item;
  item.item_type = kind == 1 ? kItemRba : kItemRrn;
  item.length = 4;
  return item;
}

}  // namespace

bool derive_settings(engine_state& st) {
  if (st.alt_key_used && !st.statement_flags[kStmtAlts]) return fail(st, status::kAltWithoutAlts);
  if (st.bypass_is_record_length) st.bypass_bytes = st.record_length;
  if (st.statement_flags[kStmtAddr] || st.statement_flags[kStmtKeyo]) {
    if (st.addr_kind == 1 || st.keyo_kind == 1) st.uses_rba = 1;
    else st.uses_rrn = 1;
  }
  if (st.statement_flags[kStmtReco] && !st.file_type_flags[kFE]) {
    st.file_type_flags[kFIX] = 1;
    st.file_type = kFIX;
  }
  if (st.file_type_flags[kFE] && !st.statement_flags[kStmtReco])
    return fail(st, status::kFeWithoutReco);

  outrec_table_t& out = st.outrec_table;
  if (st.file_type_flags[kCI]) {
    st.statement_flags[kStmtOutr] = 1;
    out.entries[0] = outrec_item{};
    out.entries[0].item_type = kItemHlR;
    out.entries[0].length = 2;
    out.entries[1] = outrec_item{};
    out.entries[1].item_type = kItemToEnd;
    out.entries[1].position = 3;
    out.count = 2;
  }
  if (st.statement_flags[kStmtAddr]) {
    st.statement_flags[kStmtOutr] = 1;
    out.entries[0] = address_item(st.addr_kind);
    out.count = 1;
  }
  if (st.statement_flags[kStmtKeyo]) {
    st.statement_flags[kStmtOutr] = 1;
    out.entries[0] = address_item(st.keyo_kind);
    uint16_t count = 1;
    for (uint16_t k = 0; k < st.key_table.count; ++k) {
      const key_entry& key = st.key_table.entries[k];
      if (key.length == 0) return fail(st, status::kKeyoFieldNumber);
      outrec_item field;
      field.item_type = kItemField;
      field.position = key.position;
      field.length = key.length;
      out.entries[count++] = field;
    }
    out.count = count;
  }
  if (st.statement_flags[kStmtOutf]) {
    st.bypass_bytes = 0;
    st.keep_header = 1;
    st.statement_flags[kStmtBypa] = 1;
  }
  return true;
}

}  // namespace engine
