// How the first run of a competition reads its file.
//
// The first run has always taken a WKN<n>.dbf for 138-byte records behind
// 866 header bytes, and six fields at fixed places in them: NAME C(25) at
// 2-26, JAHRGANG N(4) at 27-30, VEREIN C(25) at 32-56, ORT C(18) at 71-88
// (only its last byte, in a key), PUNKTE N(3) at 89-91 and WERTUNG C(1) at
// 92; byte 1 is the deletion mark. Those places are the rule. The file's
// own header can only move them:
//   - the header length (at least 65 bytes, else the header is taken for
//     damaged and the fixed layout runs whole) is the number of bytes the
//     run skips, and the record length is the length of its records;
//   - when the descriptors are whole (ended by 0Dh, their lengths adding
//     up to the record length) and name all six fields (in any letter
//     case, of type C or N), each field is read where it stands. A field
//     narrower than the fixed width is padded with blanks where a field of
//     that width would hold them (a C field at its right, an N field at
//     its left); a wider one is read when its spare bytes (the same sides)
//     are blank in every live record, which competition_records.h checks;
//   - in every other case the fixed places are read within records of the
//     stated length. The file is refused only when its records end before
//     byte 92. A note says why the descriptors were not used when that
//     matters: records that are not 138 bytes long, or descriptors that
//     put other field boundaries where the fixed places are.
// A key byte that falls into padding is blank in every record and is left
// out of the key; what is left of a key orders the records as the whole
// key did.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/competition_header.h"

namespace evaluation {

constexpr uint16_t kDesignedHeaderLength = 866;
constexpr uint16_t kDesignedRecordLength = 138;
constexpr uint16_t kSmallestHeaderLength = 65;
// The last record byte that the first run reads (WERTUNG).
constexpr uint16_t kLastByteRead = 92;

// The six fields, in the order of first_run_layout::fields.
enum field_index : unsigned { name_field, year_field, club_field, place_field, points_field, rating_field };
constexpr unsigned kFieldsRead = 6;

// Where one of the six fields stands and how its bytes give the bytes of
// a field of the fixed width.
struct field_place {
  uint16_t position = 0;       // 1-based first byte in the record
  uint8_t length = 0;          // bytes in the file
  uint8_t width = 0;           // bytes in the fixed layout
  bool right_aligned = false;  // a number: padding and spare bytes at its left

  // The record position of byte k (0-based, below width) of the field as
  // the fixed layout has it; 0 when that byte is padding (a blank).
  uint16_t byte_at(unsigned k) const;
  // Bytes beyond the fixed width, which must be blank, and where they start.
  unsigned spare() const { return length > width ? length - width : 0u; }
  uint16_t spare_position() const {
    return static_cast<uint16_t>(right_aligned ? position : position + width);
  }
  bool operator==(const field_place&) const = default;
};

struct first_run_layout {
  bool refused = false;
  std::string reason;                              // why it is refused
  std::string note;                                // to be said once on standard error; empty: nothing to say
  uint16_t bypass = kDesignedHeaderLength;         // header bytes the run skips
  uint16_t record_length = kDesignedRecordLength;  // bytes per record
  std::array<field_place, kFieldsRead> fields = fixed_places();

  // The fixed layout's run: 138-byte records, the fields at their fixed
  // places and widths, of either type (only the bypass may differ).
  bool designed() const;
  // Some field is wider than the fixed width.
  bool has_spare() const;

  static std::array<field_place, kFieldsRead> fixed_places();
};

// The field's name as the fixed layout knows it ("NAME", ...).
const char* field_name(unsigned field);

// The layout for a file whose header was read (null: the file did not
// open; the fixed layout runs and the engine says what it finds).
first_run_layout plan_first_run(const competition_header* header);

// The first run's control statements for a layout that is not the fixed
// one: the same keys and the same 80-byte line, every byte taken from
// where the layout puts it.
std::string first_run_statements(const first_run_layout& layout, int competition);

}  // namespace evaluation
