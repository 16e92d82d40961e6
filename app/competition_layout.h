// The byte layout of a competition file WKN<n>.dbf as this project writes
// it (the sample season's generator and the import of a spreadsheet share
// it, so both write the same frame).
//
// A dBASE III file: a 32-byte file header (version 03h, the date of the
// last update as year-1900, month, day, the 32-bit record count, the
// header length 866 and the record length 138, the language driver at
// byte 29), 26 field descriptors of 32 bytes (name NUL padded to 11 bytes,
// type at 11, length at 16), the terminator 0Dh and one spare byte; then
// the 138-byte records, each a deletion mark (blank: live) and the fields
// in order, and the end byte 1Ah. Every number is written little-endian
// byte by byte.
//
// The evaluation reads NAME at record bytes 2-26, JAHRGANG 27-30, VEREIN
// 32-56, the last byte of ORT at 88, PUNKTE 89-91 and WERTUNG 92 (1-based,
// byte 1 the deletion mark); the other fields are for the organiser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace evaluation {

struct layout_field {
  const char* name;
  char type;
  uint8_t length;
};

// clang-format off
inline constexpr layout_field kLayoutFields[] = {
    {"NAME", 'C', 25},     {"JAHRGANG", 'N', 4}, {"GESCHL", 'C', 1},  {"VEREIN", 'C', 25},
    {"WKNR", 'N', 2},      {"STARTNR", 'N', 4},  {"DATUM", 'D', 8},   {"ORT", 'C', 18},
    {"PUNKTE", 'N', 3},    {"WERTUNG", 'C', 1},  {"DISZ1", 'N', 3},    {"DISZ2", 'N', 3},   {"DISZ3", 'N', 3},
    {"DISZ4", 'N', 3},     {"DISZ5", 'N', 3},    {"DISZ6", 'N', 3},   {"DISZ7", 'N', 3},
    {"DISZ8", 'N', 3},     {"PLATZ", 'N', 3},    {"RIEGE", 'C', 2},   {"KLASSE", 'C', 3},
    {"GEPRUEFT", 'L', 1}, {"AK", 'C', 3},      {"LIZENZ", 'C', 6},
    {"STATUS", 'C', 2},    {"NATION", 'C', 2},
};
// clang-format on
inline constexpr size_t kLayoutFieldCount = sizeof kLayoutFields / sizeof kLayoutFields[0];
inline constexpr size_t kLayoutRecordLength = 138;
inline constexpr size_t kLayoutHeaderLength = 32 + 32 * kLayoutFieldCount + 2;
inline constexpr uint8_t kEndOfFile = 0x1A;
// The language driver byte of code page 850.
inline constexpr uint8_t kDriverCodePage850 = 0x02;

constexpr size_t layout_record_length() {
  size_t length = 1;
  for (const layout_field& f : kLayoutFields) length += f.length;
  return length;
}
static_assert(layout_record_length() == kLayoutRecordLength);
static_assert(kLayoutHeaderLength == 866);

// Where a field lies in the record: 0-based offset (the deletion mark is
// byte 0) and length.
struct field_slot {
  size_t offset;
  size_t length;
};

// The slot of a field by name, found while compiling (a wrong name does
// not compile when used in a constant expression).
constexpr field_slot slot_of(std::string_view name) {
  size_t offset = 1;
  for (const layout_field& f : kLayoutFields) {
    if (name == f.name) return field_slot{offset, f.length};
    offset += f.length;
  }
  throw "no such field";
}

struct update_date {
  int year;  // e.g. 2001
  int month;
  int day;
};

// The 866 header bytes for a file of `records` records.
std::string layout_header(uint32_t records, update_date date, uint8_t language_driver);

// One record being filled: blanks, then field by field.
class layout_record {
 public:
  layout_record() { std::memset(bytes_, ' ', sizeof bytes_); }
  // Text, cut to the field's length.
  void text(field_slot f, std::string_view value);
  // A right-aligned integer; a negative value, or one with more digits
  // than the field holds, leaves the field blank.
  void number(field_slot f, long value);
  const char* bytes() const { return bytes_; }

 private:
  char bytes_[kLayoutRecordLength];
};

}  // namespace evaluation
