/*
 * Widens the prefix of every record while copying its bytes unchanged, drawing the two added
 * numbers from one reader per pass; a run already in the wide form is copied whole.
 */
#include "engine/order/work_form.h"

#include <cassert>
#include <cstring>
#include <vector>

#include "engine/core/bytes.h"

namespace engine {

size_t work_form_size(const kept_run& from) {
  if (from.prefix == kWorkRecordPrefix) return from.size;
  // Multiplying as size_t keeps the product from wrapping at 32 bits where size_t is wider.
  return from.size + size_t{from.records} * (kWorkRecordPrefix - kShortRecordPrefix);
}

void lay_down_work_form(const kept_run& from, kept_run& to) {
  assert(from.well_formed());
  to.prefix = kWorkRecordPrefix;
  to.records = from.records;
  to.size = work_form_size(from);
  to.marks.clear();
  to.marks.reserve(from.marks.size());
  if (from.prefix == kWorkRecordPrefix) {
    std::memcpy(to.bytes, from.bytes, from.size);
    to.marks = from.marks;
    return;
  }
  std::vector<slot_numbers::reader> readers;
  readers.reserve(from.slots.size());
  for (const slot_numbers& s : from.slots) readers.emplace_back(s);
  const uint8_t* in = from.bytes;
  uint8_t* out = to.bytes;
  for (uint32_t i = 0; i < from.records; ++i) {
    // Marks are byte offsets into the new layout, so they are taken afresh here: the wider
    // prefixes shift every record after the first.
    if (i % kept_run::kMarkEvery == 0) to.marks.push_back(static_cast<uint32_t>(out - to.bytes));
    const uint16_t n = load_le16(in);
    uint32_t rrn = 0;
    uint32_t rba = 0;
    // A reader moves on with each call, so it is called exactly once per record.
    readers[from.origins.empty() ? 0 : from.origins[i]].next(rrn, rba);
    store_le16(out, n);
    store_le32(out + 2, rrn);
    store_le32(out + 6, rba);
    std::memcpy(out + kWorkRecordPrefix, in + kShortRecordPrefix, n);
    in += kShortRecordPrefix + n;
    out += kWorkRecordPrefix + n;
  }
  assert(static_cast<size_t>(out - to.bytes) == to.size && to.well_formed());
}

}  // namespace engine
