// Field and record comparison: the dispatch over the sixteen key types and
// the key-by-key comparison of two records.
//
// compare_field reaches the routine of a key type through a constant table
// indexed by key_type (the routines are in compare_text.cpp and
// compare_layout.cpp). compare_records walks st.key_table in order, locates
// the key's field in both records, and stops at the first key whose fields
// differ; a descending key turns greater into before and less into after.
// Records equal in every key are equal: neither input order nor record
// numbers break the tie.
//
// This is the inner loop of the sort and the merge. For the common case, a
// positioned key lying wholly inside a record of a file type whose position
// 1 is the record's first byte (no length prefix, no tab columns), the field
// is taken in place without calling locate_field, which would give the same
// address and length; every other key goes through locate_field. A C key
// outside TAB files calls the C routine's inline core directly instead of
// going through the table.
#include "engine/order/compare.h"

#include "engine/input/field_location.h"

namespace engine {

namespace {

constexpr key_compare::routine kRoutines[kKeyTypeCount] = {
    key_compare::compare_alp,  // ALP
    key_compare::compare_alt,  // ALT
    key_compare::compare_bin,  // BIN
    key_compare::compare_br6,  // BR6
    key_compare::compare_br1,  // BR1
    key_compare::compare_c,    // C
    key_compare::compare_dp,   // DP
    key_compare::compare_dfp,  // DFP
    key_compare::compare_e,    // E
    key_compare::compare_i,    // I
    key_compare::compare_n,    // N
    key_compare::compare_p,    // P
    key_compare::compare_sp,   // SP
    key_compare::compare_t,    // T
    key_compare::compare_w,    // W
    key_compare::compare_z,    // Z
};

// File types whose positioned fields start at position - 1 from the
// record's first byte.
inline bool positions_from_first_byte(uint16_t file_type) {
  switch (file_type) {
    case kMI: case kMR: case kMS: case kRV: case kPCB: case kTAB:
      return false;
    default:
      return true;
  }
}

inline field_ref key_field(const engine_state& st, bool in_place, const key_entry& key,
                           const uint8_t* record, uint16_t record_length) {
  if (in_place && key.length != 0 && key.position != 0 &&
      static_cast<uint32_t>(key.position) - 1 + key.length <= record_length) {
    return {record + key.position - 1, key.length};
  }
  return locate_field(st, record, record_length, key.position, key.length);
}

}  // namespace

uint8_t compare_field(const engine_state& st, uint8_t key_type, const uint8_t* a, uint16_t a_length,
                      const uint8_t* b, uint16_t b_length) {
  if (key_type >= kKeyTypeCount) return kFieldEqual;
  return kRoutines[key_type](st, a, a_length, b, b_length);
}

void prepare_key_plan(const engine_state& st, key_plan& plan) {
  plan.simple = positions_from_first_byte(st.file_type) && st.file_type != kTAB;
  plan.count = st.key_table.count < key_table_t::capacity ? st.key_table.count : key_table_t::capacity;
  for (uint16_t k = 0; k < plan.count; ++k) {
    const key_entry& key = st.key_table.entries[k];
    if (key.key_type != kC || key.length == 0 || key.position == 0) plan.simple = false;
    plan.keys[k].offset = static_cast<uint16_t>(key.position - 1);
    plan.keys[k].length = key.length;
    plan.keys[k].end = static_cast<uint32_t>(key.position) - 1 + key.length;
    plan.keys[k].descending = key.descending != 0;
  }
}

record_order compare_records(const engine_state& st, const uint8_t* a, uint16_t a_length,
                             const uint8_t* b, uint16_t b_length) {
  return compare_records_from(st, 0, a, a_length, b, b_length);
}

record_order compare_records_from(const engine_state& st, uint16_t first_key, const uint8_t* a,
                                  uint16_t a_length, const uint8_t* b, uint16_t b_length) {
  const bool in_place = positions_from_first_byte(st.file_type);
  const bool tab_file = st.file_type == kTAB;
  const uint16_t count = st.key_table.count < key_table_t::capacity ? st.key_table.count
                                                                     : key_table_t::capacity;
  for (uint16_t k = first_key; k < count; ++k) {
    const key_entry& key = st.key_table.entries[k];
    // The common case: a C key lying wholly inside both records, compared
    // where it lies without locating it.
    if (key.key_type == kC && in_place && !tab_file && key.length != 0 && key.position != 0) {
      const uint32_t end = static_cast<uint32_t>(key.position) - 1 + key.length;
      if (end <= a_length && end <= b_length) {
        const int r = key_compare::compare_bytes(a + key.position - 1, b + key.position - 1, key.length);
        if (r == 0) continue;
        return (r > 0) == (key.descending == 0) ? record_order::after : record_order::before;
      }
    }
    const field_ref x = key_field(st, in_place, key, a, a_length);
    const field_ref y = key_field(st, in_place, key, b, b_length);
    const uint8_t r = key.key_type == kC && !tab_file
                          ? key_compare::compare_characters(x.address, x.length, y.address, y.length)
                          : compare_field(st, key.key_type, x.address, x.length, y.address, y.length);
    if (r == kFieldEqual) continue;
    const bool first_greater = r == kFieldGreater;
    return first_greater == (key.descending == 0) ? record_order::after : record_order::before;
  }
  return record_order::equal;
}

}  // namespace engine
