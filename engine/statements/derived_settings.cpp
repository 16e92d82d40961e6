// derive_settings: what follows from the statements taken together, made
// once the text is read and the conflict check has passed.
//
// In order: an ALT key needs ALTS (242); BYPA alone skips one record
// length; ADDR and KEYO need record numbers or byte addresses; RECO makes
// the type FIX unless FE is named, and FE needs RECO (243); file type CI,
// ADDR and KEYO each lay out the output records (CI: the HL-R word and the
// record from position 3 on; ADDR: the address alone; KEYO: the address
// and each sort key, which must have a length, 244); OUTF puts its own
// header where a kept input header would go. The conflict table keeps CI,
// ADDR, KEYO and OUTR apart, so no layout a statement built is replaced.
#include "engine/core/status_codes.h"
#include "engine/statements/statements.h"

namespace engine {
namespace {

outrec_item address_item(address_kind kind) {
  outrec_item item;
  item.item_type = kind == address_kind::rba ? kItemRba : kItemRrn;
  item.length = 4;
  return item;
}

}  // namespace

bool derive_settings(run_settings& settings, run_status& status) {
  mark_set& marks = settings.marks;
  if (settings.alt_key_used && !marks.given(kStmtAlts)) return fail(status, status::kAltWithoutAlts);
  if (settings.bypass_is_record_length) settings.bypass_bytes = settings.record_length;
  if (marks.given(kStmtAddr) || marks.given(kStmtKeyo)) {
    if (settings.addr_kind == address_kind::rba || settings.keyo_kind == address_kind::rba)
      settings.uses_rba = true;
    else settings.uses_rrn = true;
  }
  if (marks.given(kStmtReco) && !marks.type_given(kFE)) {
    marks.set_type(kFIX);
    settings.file_type = kFIX;
  }
  if (marks.type_given(kFE) && !marks.given(kStmtReco)) return fail(status, status::kFeWithoutReco);

  outrec_table& out = settings.outrec;
  if (marks.type_given(kCI)) {
    marks.set(kStmtOutr);
    out.at(0) = outrec_item{};
    out.at(0).item_type = kItemHlR;
    out.at(0).length = 2;
    out.at(1) = outrec_item{};
    out.at(1).item_type = kItemToEnd;
    out.at(1).position = 3;
    out.set_count(2);
  }
  if (marks.given(kStmtAddr)) {
    marks.set(kStmtOutr);
    out.at(0) = address_item(settings.addr_kind);
    out.set_count(1);
  }
  if (marks.given(kStmtKeyo)) {
    marks.set(kStmtOutr);
    out.at(0) = address_item(settings.keyo_kind);
    uint16_t count = 1;
    for (const key_entry& key : settings.keys) {
      if (key.length == 0) return fail(status, status::kKeyoFieldNumber);
      outrec_item field;
      field.item_type = kItemField;
      field.position = key.position;
      field.length = key.length;
      out.at(count++) = field;
    }
    out.set_count(count);
  }
  if (marks.given(kStmtOutf)) {
    settings.bypass_bytes = 0;
    settings.keep_header = true;
    marks.set(kStmtBypa);
  }
  return true;
}

}  // namespace engine
