/*
 * Builds the bytes of a competition file in memory: layout_header makes the whole header from
 * kLayoutFields, and layout_record fills one record that starts as blanks. Nothing is written to
 * disk here.
 */
#include "app/competition_layout.h"

#include <algorithm>

namespace evaluation {

namespace {

void put_le16(char* out, uint16_t v) {
  out[0] = static_cast<char>(v & 0xFF);
  out[1] = static_cast<char>(v >> 8);
}

void put_le32(char* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::string layout_header(uint32_t records, update_date date, uint8_t language_driver) {
  // The NUL fill supplies the padding behind the field names and the spare last byte.
  std::string h(kLayoutHeaderLength, '\0');
  h[0] = 0x03;
  // 2001 is stored as 101; years outside 1900 to 2155 are held at 0 or 255.
  h[1] = static_cast<char>(std::clamp(date.year - 1900, 0, 255));
  h[2] = static_cast<char>(date.month);
  h[3] = static_cast<char>(date.day);
  put_le32(&h[4], records);
  put_le16(&h[8], static_cast<uint16_t>(kLayoutHeaderLength));
  put_le16(&h[10], static_cast<uint16_t>(kLayoutRecordLength));
  h[29] = static_cast<char>(language_driver);
  for (size_t i = 0; i < kLayoutFieldCount; ++i) {
    const size_t at = 32 + 32 * i;
    std::memcpy(&h[at], kLayoutFields[i].name, std::strlen(kLayoutFields[i].name));
    h[at + 11] = kLayoutFields[i].type;
    h[at + 16] = static_cast<char>(kLayoutFields[i].length);
  }
  h[32 + 32 * kLayoutFieldCount] = 0x0D;
  return h;
}

void layout_record::text(field_slot f, std::string_view value) {
  // A shorter text leaves the bytes behind it as they were, blank on first use.
  std::memcpy(bytes_ + f.offset, value.data(), std::min(value.size(), f.length));
}

void layout_record::number(field_slot f, long value) {
  if (value < 0) return;
  char digits[24];
  size_t n = 0;
  // Digits are laid down from the right, and at least one is made, so 0 gives "0"; 87 in a field
  // of 3 becomes " 87".
  do {
    digits[sizeof digits - 1 - n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  if (n > f.length) return;
  std::memcpy(bytes_ + f.offset + f.length - n, digits + sizeof digits - n, n);
}

}  // namespace evaluation
