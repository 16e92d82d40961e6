// Field location.
//
// A length of 0 selects the delimited rule (#n) whatever the file type:
// fields are cut at field_delimiter, a double quote opens a section up to
// the next double quote in which delimiters do not count; a field that
// begins with a quote is the bytes between its quotes; a field that the
// record does not have, and field 0, are empty (length 0).
//
// Any other length is a positioned field. PCB and TAB count columns (a TAB
// byte covers 8 columns in PCB, up to the next tab stop behind a multiple
// of 8 in TAB); the other types take the byte at position - 1 plus the
// type's prefix width (MI 4, MR 2, MS 2, RV prefix_width, else 0).
//
// Invariant: the result never reaches outside [record, record +
// record_length]. A positioned field is clipped at both ends: the part
// before the record's first byte (position 0 where no prefix is skipped)
// and the part behind its end are cut off, so a field wholly outside the
// record has length 0 and an address at the record's end.
#include "engine/records/field_location.h"

#include <cstring>

#include "engine/records/file_types.h"

namespace engine {
namespace {

constexpr uint8_t kQuote = '"';
constexpr uint8_t kTab = 9;

// Steps over one field from p; returns the byte behind its delimiter, or
// nullptr when the record ends first.
const uint8_t* skip_field(const uint8_t* p, const uint8_t* end, uint8_t delimiter) {
  bool quoted = false;
  for (; p < end; ++p) {
    if (*p == kQuote) quoted = !quoted;
    else if (!quoted && *p == delimiter) return p + 1;
  }
  return nullptr;
}

field_ref delimited_field(uint8_t delimiter, const uint8_t* record, uint16_t record_length, uint16_t number) {
  const uint8_t* const end = record + record_length;
  if (number == 0) return {record, 0};
  const uint8_t* p = record;
  for (uint16_t k = 1; k < number; ++k) {
    p = skip_field(p, end, delimiter);
    if (!p) return {end, 0};
  }
  const uint8_t stop = (p < end && *p == kQuote) ? kQuote : delimiter;
  if (stop == kQuote) ++p;
  const auto left = static_cast<size_t>(end - p);
  const void* hit = left ? std::memchr(p, stop, left) : nullptr;
  const uint8_t* const field_end = hit ? static_cast<const uint8_t*>(hit) : end;
  return {p, static_cast<uint16_t>(field_end - p)};
}

// The field from signed offset `start` (relative to the record's first
// byte) for `length` bytes, clipped to the record.
field_ref clipped(const uint8_t* record, uint16_t record_length, int32_t start, uint16_t length) {
  int32_t stop = start + length;
  if (start < 0) start = 0;
  if (stop > record_length) stop = record_length;
  if (start > record_length) start = record_length;
  if (stop < start) stop = start;
  return {record + start, static_cast<uint16_t>(stop - start)};
}

// Offset of the byte whose columns include `position` (columns from 1), or
// record_length when the record has no such column.
int32_t column_offset(const uint8_t* record, uint16_t record_length, uint16_t position, bool tab_stops) {
  uint32_t column = 1;
  for (uint16_t i = 0; i < record_length; ++i) {
    uint32_t width = 1;
    if (record[i] == kTab) width = tab_stops ? 8 - (column - 1) % 8 : 8;
    if (position < column + width) return i;
    column += width;
  }
  return record_length;
}

}  // namespace

field_ref locate_field(const run_settings& settings, const uint8_t* record, uint16_t record_length,
                       uint16_t position, uint16_t length) {
  if (length == 0) return delimited_field(settings.field_delimiter, record, record_length, position);
  const file_type_traits& type = traits(settings.file_type);
  int32_t start = 0;
  switch (type.positions) {
    case field_positions::columns_of_8:
    case field_positions::tab_stops:
      // Position 0 lies one column before the first: one byte before the record.
      start = position == 0 ? -1
                            : column_offset(record, record_length, position,
                                            type.positions == field_positions::tab_stops);
      break;
    case field_positions::behind_prefix:
      start = position - 1 + (type.prefix_is_width ? settings.prefix_width : type.prefix_bytes);
      break;
    case field_positions::from_first_byte: start = position - 1; break;
  }
  return clipped(record, record_length, start, length);
}

}  // namespace engine
