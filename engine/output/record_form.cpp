/*
 * Picks one output form per run at construction; size() and write() then switch on it for each
 * record and must agree on the byte count, because write() checks no room itself.
 */
#include "engine/output/record_form.h"

#include <cstring>

#include "engine/core/bytes.h"
#include "engine/output/outrec.h"
#include "engine/records/file_types.h"

namespace engine {

// The form is settled here, so later changes to the marks do not alter it; both references must
// outlive the object.
record_form::record_form(const run_settings& settings, const run_options& options)
    : settings_(settings),
      options_(options),
      form_(settings.marks.given(kStmtOutr)                    ? form::rebuilt
            : traits(settings.file_type).output_from_slot_word ? form::slot
                                                               : form::as_read) {}

uint32_t record_form::size(const uint8_t* descriptor, const uint8_t* record) const {
  const uint16_t n = d_length(descriptor);
  switch (form_) {
    case form::rebuilt: return outrec_length(settings_.outrec, options_, n);
    // The word sits in bytes 2 and 3, so a shorter record cannot be asked for it.
    case form::slot: return (n >= 4 ? uint32_t{load_le16(record + 2)} : 0u) + 2;
    case form::as_read: break;
  }
  return n;
}

void record_form::write(const uint8_t* descriptor, const uint8_t* record, uint8_t* out) const {
  const uint16_t n = d_length(descriptor);
  switch (form_) {
    case form::rebuilt: build_outrec_record(settings_.outrec, options_, descriptor, record, out); return;
    case form::slot: {
      if (n < 4) {
        store_le16(out, 0);
        return;
      }
      const uint32_t need = uint32_t{load_le16(record + 2)} + 2;
      // n is at least 4, so n - 2u cannot wrap. With n = 10 and a word of 20, need is 22: 8 bytes
      // copied, 14 blanks.
      const uint32_t inside = need < n - 2u ? need : n - 2u;
      std::memcpy(out, record + 2, inside);
      if (inside < need) std::memset(out + inside, ' ', need - inside);
      return;
    }
    case form::as_read: break;
  }
  std::memcpy(out, record, n);
}

}  // namespace engine
