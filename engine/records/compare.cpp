// Field and record comparison: the dispatch over the sixteen key types and
// the key-by-key comparison of two records.
//
// compare_field reaches the routine of a key type through a constant table
// indexed by key_type (the routines are in compare_text.cpp and
// compare_layout.cpp). A record comparison walks the key table in order and
// stops at the first key whose fields differ; a descending key turns
// greater into before and less into after. Records equal in every key are
// equal: neither input order nor record numbers break the tie.
//
// This is the inner loop of the sort and the merge; compare_prepared (in
// the header) takes the common case, a C key lying wholly inside both
// records at a fixed offset, by its bytes alone, which is what locating
// and comparing it would give. compare_located_key is the general case.
#include "engine/records/compare.h"

#include "engine/records/field_location.h"
#include "engine/records/file_types.h"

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

}  // namespace

uint8_t compare_field(const run_settings& settings, key_type_index key_type, const uint8_t* a,
                      uint16_t a_length, const uint8_t* b, uint16_t b_length) {
  if (key_type >= kKeyTypeCount) return kFieldEqual;
  return kRoutines[key_type](settings, a, a_length, b, b_length);
}

key_plan::key_plan(const run_settings& settings) {
  const bool from_first_byte = positions_from_first_byte(settings.file_type);
  count = settings.keys.size();
  for (uint16_t k = 0; k < count; ++k) {
    const key_entry& key = settings.keys[k];
    prepared_key& p = keys[k];
    p.offset = static_cast<uint16_t>(key.position - 1);
    p.length = key.length;
    p.end = static_cast<uint32_t>(key.position) - 1 + key.length;
    p.bytes_only = from_first_byte && key.length != 0 && key.position != 0 && key.key_type == kC;
    p.descending = key.descending;
  }
}

uint8_t compare_located_key(const run_settings& settings, uint16_t k, const uint8_t* a, uint16_t a_length,
                            const uint8_t* b, uint16_t b_length) {
  const key_entry& key = settings.keys[k];
  const field_ref x = locate_field(settings, a, a_length, key.position, key.length);
  const field_ref y = locate_field(settings, b, b_length, key.position, key.length);
  const uint16_t width = record_read_width(key.key_type, key.position, key.length);
  if (width != 0) {
    uint8_t xw[8];
    uint8_t yw[8];
    widen_field(x.address, a + a_length, width, xw);
    widen_field(y.address, b + b_length, width, yw);
    return compare_field(settings, key.key_type, xw, width, yw, width);
  }
  return compare_field(settings, key.key_type, x.address, x.length, y.address, y.length);
}

record_order compare_records(const run_settings& settings, const uint8_t* a, uint16_t a_length,
                             const uint8_t* b, uint16_t b_length) {
  const key_plan plan(settings);
  return compare_prepared(settings, plan, a, a_length, b, b_length);
}

}  // namespace engine
