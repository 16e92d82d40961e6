// Record framing: where the next record of a file type ends, looked at in
// place in the bytes that one read delivered.
//
// frame_record looks only at [address, address + count). Whatever it needs
// to look at (a length word, a line end, a delimiter, a whole record) must
// lie inside those bytes, else the answer is incomplete; so a count of 0 is
// always incomplete. Lengths are summed in 32 bits, so a length word near
// 65,535 plus its prefix cannot wrap around into a short record. A framed
// record is never of length 0: the lengths that would give one (a CI word
// of 0 or 1, a fixed length of 0, an MI slot too short for its flag byte,
// an unknown RV prefix width) answer invalid instead.
//
// Text lines (MP, TXT, TAB, PCB) are the hot path: memchr finds each
// carriage return and checks the bytes before it for the end byte 26.
#include <cstring>

#include "engine/bytes.h"
#include "engine/input/record_reading.h"

namespace engine {
namespace {

constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kTextEnd = 26;

frame_result record_of(uint32_t length, uint32_t skipped = 0) {
  return {frame_kind::record, static_cast<uint16_t>(length), static_cast<uint16_t>(skipped)};
}
frame_result incomplete(uint32_t skipped = 0) {
  return {frame_kind::incomplete, 0, static_cast<uint16_t>(skipped)};
}
constexpr frame_result kIncomplete{frame_kind::incomplete, 0, 0};
constexpr frame_result kEndOfData{frame_kind::end_of_data, 0, 0};
constexpr frame_result kInvalid{frame_kind::invalid, 0, 0};

// A record of length when it lies wholly inside count bytes.
frame_result sized(uint32_t length, uint16_t count) {
  if (length == 0) return kInvalid;
  return length <= count ? record_of(length) : kIncomplete;
}

// A line that ends with the first CR LF; a byte 26 before it ends the data.
frame_result text_line(const uint8_t* a, uint16_t count) {
  size_t from = 0;
  for (;;) {
    const auto* cr = static_cast<const uint8_t*>(std::memchr(a + from, kCarriageReturn, count - from));
    const size_t stop = cr ? static_cast<size_t>(cr - a) : count;
    if (stop > from && std::memchr(a + from, kTextEnd, stop - from)) return kEndOfData;
    if (!cr || stop + 1 >= count) return kIncomplete;
    if (a[stop + 1] == kLineFeed) return record_of(static_cast<uint32_t>(stop + 2));
    from = stop + 1;  // a lone carriage return is data
  }
}

frame_result pcb_line(const uint8_t* a, uint16_t count) {
  frame_result r = text_line(a, count);
  if (r.kind != frame_kind::record) return r;
  uint16_t nuls = 0;
  while (a[nuls] == 0) ++nuls;  // stops at the CR at the latest
  return record_of(r.length - nuls, nuls);
}

bool matches_at(const uint8_t* a, uint32_t left, const uint8_t* pattern, uint8_t n) {
  return n != 0 && left >= n && a[0] == pattern[0] && std::memcmp(a, pattern, n) == 0;
}

frame_result gp_record(const engine_state& st, const uint8_t* a, uint16_t count) {
  const uint8_t dn = st.gp_record_delimiter_count < 10 ? st.gp_record_delimiter_count : 10;
  const uint8_t en = st.gp_end_marker_count < 10 ? st.gp_end_marker_count : 10;
  for (uint32_t i = 0; i < count; ++i) {
    if (matches_at(a + i, count - i, st.gp_record_delimiter, dn)) return record_of(i + dn);
    if (matches_at(a + i, count - i, st.gp_end_marker, en)) return kEndOfData;
  }
  return kIncomplete;
}

frame_result fu_record(const uint8_t* a, uint16_t count) {
  uint32_t at = 0;
  for (;;) {
    if (at >= count) return kIncomplete;
    const uint8_t b = a[at];
    if (b >= 129) {
      at += b + 1u;  // another block follows
    } else {
      at += b + 2u;  // the last block
      return at <= count ? record_of(at) : kIncomplete;
    }
  }
}

// Slots whose second byte is 128 or more are consumed, not delivered.
frame_result mi_record(const engine_state& st, const uint8_t* a, uint16_t count) {
  const uint16_t slot = st.record_length;
  if (slot < 2) return kInvalid;
  uint32_t used = 0;
  while (count - used >= slot) {
    if (a[used + 1] < 128) return record_of(slot, used);
    used += slot;
  }
  return incomplete(used);
}

frame_result rv_record(const engine_state& st, const uint8_t* a, uint16_t count) {
  if (count < 2) return kIncomplete;
  if (st.prefix_width == 1) return sized(a[0] + 2u, count);
  if (st.prefix_width == 2) return sized(load_le16(a) + 4u, count);
  return kInvalid;
}

}  // namespace

bool fixed_length_type(uint16_t file_type) {
  switch (file_type) {
    case kCR: case kDBI: case kDB3: case kFIX: case kFE: case kMI: case kMR:
      return true;
    default:
      return false;
  }
}

frame_result frame_record(const engine_state& st, const uint8_t* address, uint16_t count) {
  const uint8_t* a = address;
  switch (st.file_type) {
    case kMP:
    case kTXT:
    case kTAB:
      return text_line(a, count);
    case kPCB:
      return pcb_line(a, count);
    case kCR:
    case kFIX:
    case kMR:
      return sized(st.record_length, count);
    case kDBI:
    case kDB3:
    case kFE:
      if (count == 0) return kIncomplete;
      if (a[0] == st.eof_char) return kEndOfData;
      return sized(st.record_length, count);
    case kCI: {
      if (count < 2) return kIncomplete;
      const uint16_t length = load_le16(a);
      if (length == 2) return kEndOfData;
      if (length < 2) return kInvalid;
      return sized(length, count);
    }
    case kCS:
      return count < 2 ? kIncomplete : sized(load_be16(a) + 2u, count);
    case kMS:
      return count < 2 ? kIncomplete : sized(load_le16(a) + 2u, count);
    case kFU:
      return fu_record(a, count);
    case kMI:
      return mi_record(st, a, count);
    case kGP:
      return gp_record(st, a, count);
    case kRV:
      return rv_record(st, a, count);
    default:  // BT records come from the record manager
      return kInvalid;
  }
}

}  // namespace engine
