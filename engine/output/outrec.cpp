// Output record reformatting.
//
// With the OUTR mark every record bound for the output file is rebuilt from
// the items of the outrec_table, in table order, straight into the output
// buffer behind the bytes in use:
//
//   field        `length` bytes of the record from byte `position` (1-based)
//   to the end   the record from byte `position` to its last byte
//   literal      the first `length` bytes of `literal` (CRLF is 0D 0A, or
//                the single byte 0A with the option lf_line_ends)
//   RECL         L - 2, 16 bits, low byte first
//   RRN, RBA     the descriptor's record_rrn / record_rba, 32 bits LE
//   BT-R         L - 8 as an unsigned 16-bit number, five ASCII digits
//   HL-R         L - 2, 16 bits, high byte first
//   ARRN         "0" and the low 16 bits of record_rrn as five digits
//
// L, the length of the rebuilt record, adds up the lengths of its items; a to-the-end item contributes
// record_length - position + 1 bytes, or none when its position lies behind the record. The record is the
// descriptor's record_length bytes, framing included; positions are not
// shifted by file type.
//
// Bytes of a field item that lie outside the record (behind its end, or
// position 0) are written as blanks (20h), so that every output record has
// exactly the length its items promise and nothing outside the record is
// ever read.
//
// The caller checks that the L bytes fit where they go (the destination's
// buffer); the rebuild then writes exactly L bytes.
#include "engine/output/outrec.h"

#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/descriptor.h"

namespace engine {

namespace {

constexpr uint8_t kLineFeed = 0x0A;

// The CRLF item written as a single LF.
bool lf_item(const outrec_item& item, const run_options& options) {
  return item.line_end && options.lf_line_ends;
}

// Length of one item for a record of record_length bytes.
uint32_t item_length(const outrec_item& item, const run_options& options, uint16_t record_length) {
  if (lf_item(item, options)) return 1;
  if (item.item_type != kItemToEnd) return item.length;
  if (item.position > record_length) return 0;
  return static_cast<uint32_t>(record_length) - item.position + 1;
}

// Five ASCII digits of an unsigned 16-bit value, leading zeros included.
void five_digits(uint8_t* out, uint16_t value) {
  for (int i = 4; i >= 0; --i) {
    out[i] = static_cast<uint8_t>('0' + value % 10);
    value = static_cast<uint16_t>(value / 10);
  }
}

// Copies `length` bytes of the record from 1-based `position`; bytes
// outside the record become blanks.
void copy_field(uint8_t* out, const uint8_t* record, uint16_t record_length, uint32_t position,
                uint32_t length) {
  uint32_t done = 0;
  if (position == 0) {  // byte "0" lies in front of the record
    out[0] = ' ';
    done = 1;
  }
  const uint32_t first = position == 0 ? 0 : position - 1;  // offset of byte done
  const uint32_t available = first < record_length ? record_length - first : 0;
  const uint32_t inside = length - done < available ? length - done : available;
  if (inside > 0) std::memcpy(out + done, record + first, inside);
  done += inside;
  if (done < length) std::memset(out + done, ' ', length - done);
}

}  // namespace

uint32_t outrec_length(const outrec_table& items, const run_options& options, uint16_t record_length) {
  uint32_t total = 0;
  for (const outrec_item& item : items) total += item_length(item, options, record_length);
  return total;
}

void build_outrec_record(const outrec_table& items, const run_options& options, const uint8_t* descriptor,
                         const uint8_t* record, uint8_t* out) {
  const uint16_t record_length = d_length(descriptor);
  const uint16_t l = static_cast<uint16_t>(outrec_length(items, options, record_length));
  for (const outrec_item& item : items) {
    const uint32_t length = item_length(item, options, record_length);
    if (lf_item(item, options)) {
      *out++ = kLineFeed;
      continue;
    }
    switch (item.item_type) {
      case kItemField:
      case kItemToEnd: copy_field(out, record, record_length, item.position, length); break;
      case kItemLiteral: {
        // A literal holds at most 15 bytes; a longer stored length is
        // filled with blanks rather than read past the literal.
        const uint32_t n = length < sizeof item.literal ? length : sizeof item.literal;
        std::memcpy(out, item.literal, n);
        if (n < length) std::memset(out + n, ' ', length - n);
        break;
      }
      case kItemRecl:
      case kItemHlR: {
        uint8_t value[2];
        const uint16_t v = static_cast<uint16_t>(l - 2);
        if (item.item_type == kItemRecl) store_le16(value, v);
        else store_be16(value, v);
        copy_field(out, value, 2, 1, length);
        break;
      }
      case kItemRrn:
      case kItemRba:
        copy_field(out, descriptor + (item.item_type == kItemRrn ? desc::rrn : desc::rba), 4, 1, length);
        break;
      case kItemBtR: {
        uint8_t digits[5];
        five_digits(digits, static_cast<uint16_t>(l - 8));
        copy_field(out, digits, 5, 1, length);
        break;
      }
      case kItemArrn: {
        uint8_t digits[6] = {'0'};
        five_digits(digits + 1, static_cast<uint16_t>(d_rrn(descriptor)));
        copy_field(out, digits, 6, 1, length);
        break;
      }
      default:  // no statement stores another kind; keep the promised length
        std::memset(out, ' ', length);
        break;
    }
    out += length;
  }
}

}  // namespace engine
