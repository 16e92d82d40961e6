/*
 * Scans the records of a competition file once to answer two questions: does a live record hold
 * anything but blanks in a field's spare bytes, and are the name and club texts UTF-8 with at
 * least one multi-byte character. check_records keeps one flag per question that is still open and
 * stops reading when both are settled. utf8_kind_of judges a single text by the lead byte and the
 * bytes that follow it.
 */
#include "app/competition_records.h"

#include <vector>

namespace evaluation {

namespace {

constexpr size_t kBlockBytes = size_t{1} << 20;

bool continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of a sequence from its lead byte; 0 for a byte that cannot
// lead one. Overlong leads (C0h, C1h) and leads beyond U+10FFFF (F5h on)
// are refused.
size_t sequence_length(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The second byte's range where the lead restricts it: no overlong forms,
// no surrogates, nothing beyond U+10FFFF.
bool second_byte_fits(uint8_t lead, uint8_t second) {
  if (lead == 0xE0) return second >= 0xA0;
  // EDh A0h would start the surrogates at U+D800.
  if (lead == 0xED) return second < 0xA0;
  if (lead == 0xF0) return second >= 0x90;
  if (lead == 0xF4) return second < 0x90;
  return true;
}

struct field_bytes {
  // Counted from 1, with the deletion mark as byte 1.
  uint16_t position;
  uint8_t length;
};

}  // namespace

utf8_kind utf8_kind_of(const uint8_t* bytes, size_t count) {
  utf8_kind kind = utf8_kind::ascii;
  for (size_t i = 0; i < count;) {
    const size_t length = sequence_length(bytes[i]);
    if (length == 0) return utf8_kind::invalid;
    if (length == 1) {
      ++i;
      continue;
    }
    // A sequence cut off by the end of the field is accepted on the bytes that are there: a final
    // C3h still counts as multibyte.
    for (size_t k = 1; k < length && i + k < count; ++k)
      if (!continuation(bytes[i + k]) || (k == 1 && !second_byte_fits(bytes[i], bytes[i + 1])))
        return utf8_kind::invalid;
    kind = utf8_kind::multibyte;
    i += length;
  }
  return kind;
}

records_check check_records(dos::services& services, const char* name, const first_run_layout& layout,
                            bool encoding) {
  records_check check;
  const size_t length = layout.record_length;
  bool spare_open = layout.has_spare();
  bool encoding_open = encoding;
  bool multibyte = false;
  // A record length of 0 would divide by zero below; with no question open, the file is not even
  // opened.
  if (length == 0 || (!spare_open && !encoding_open)) return check;
  uint16_t handle = 0;
  if (!services.open(name, dos::open_mode::read_only, handle)) {
    check.read_failed = true;
    return check;
  }
  const field_bytes texts[] = {
      {layout.fields[name_field].position, layout.fields[name_field].length},
      {layout.fields[club_field].position, layout.fields[club_field].length},
  };
  // A whole number of records, so none straddles two blocks: for 138 bytes, 7599 records or
  // 1048662 bytes.
  std::vector<uint8_t> block((kBlockBytes / length + 1) * length);
  uint64_t position = layout.bypass;
  uint32_t record = 0;
  while (spare_open || encoding_open) {
    size_t got = 0;
    if (!services.read_large_at(handle, position, block.data(), block.size(), got)) {
      check.read_failed = true;
      break;
    }
    const size_t whole = got / length;
    for (size_t r = 0; r < whole && (spare_open || encoding_open); ++r) {
      const uint8_t* bytes = block.data() + r * length;
      // Deleted records are counted too, so spare_record is the record's place in the file, from
      // 1.
      ++record;
      if (bytes[0] == '*') continue;
      for (unsigned f = 0; spare_open && f < kFieldsRead; ++f) {
        const field_place& place = layout.fields[f];
        const uint8_t* spare = bytes + place.spare_position() - 1;
        for (unsigned k = 0; k < place.spare(); ++k)
          if (spare[k] != ' ') {
            check.spare_record = record;
            check.spare_field = f;
            spare_open = false;
            // A finding in the spare bytes ends the whole scan, and utf8 then stays false.
            encoding_open = false;
            break;
          }
      }
      for (const field_bytes& text : texts) {
        if (!encoding_open) break;
        const utf8_kind kind = utf8_kind_of(bytes + text.position - 1, text.length);
        // One invalid text settles the encoding for the whole file; the search of the spare bytes
        // goes on.
        if (kind == utf8_kind::invalid) encoding_open = false;
        multibyte = multibyte || kind == utf8_kind::multibyte;
      }
      if (!encoding_open) multibyte = false;
    }
    // A block not filled is the end of the file. Bytes short of a whole record, such as the end
    // byte 1Ah, were left out by the division.
    if (got < block.size()) break;
    position += got;
  }
  services.close(handle);
  // Pure ASCII text reports false, as it gives no sign of UTF-8.
  check.utf8 = encoding && !check.read_failed && multibyte && encoding_open;
  return check;
}

}  // namespace evaluation
