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
// carriage return and checks the bytes before it for the end byte 26; the
// fill, which frames a whole read line by line, looks for the end byte
// once per read instead (frame_crlf_line).
// With the option lf_line_ends a line ends at its LF instead (a CR before
// it is part of the line) and 26 is data.
//
// An end of data tells in `length` how many bytes before the end marker
// belong to no record (an unfinished last line), so that the caller can
// hear of them.
#include <cassert>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/run_options.h"
#include "engine/input/record_reading.h"
#include "engine/records/file_types.h"

namespace engine {
namespace {

constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kTextEnd = kEndOfFileByte;

frame_result record_of(uint32_t length, uint32_t skipped = 0) {
  return {frame_kind::record, static_cast<uint16_t>(length), static_cast<uint16_t>(skipped)};
}
frame_result incomplete(uint32_t skipped = 0) {
  return {frame_kind::incomplete, 0, static_cast<uint16_t>(skipped)};
}
constexpr frame_result kIncomplete{frame_kind::incomplete, 0, 0};
constexpr frame_result kEndOfData{frame_kind::end_of_data, 0, 0};
frame_result end_of_data_behind(size_t unfinished) {
  return {frame_kind::end_of_data, static_cast<uint16_t>(unfinished), 0};
}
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
    if (stop > from) {
      const auto* end = static_cast<const uint8_t*>(std::memchr(a + from, kTextEnd, stop - from));
      if (end) return end_of_data_behind(static_cast<size_t>(end - a));
    }
    if (!cr || stop + 1 >= count) return kIncomplete;
    if (a[stop + 1] == kLineFeed) return record_of(static_cast<uint32_t>(stop + 2));
    from = stop + 1;  // a lone carriage return is data
  }
}

// A line that ends with the first CR LF before the first byte 26, which
// is end_byte; text_line's answer. Between the line's start and that
// CR LF lie only data and lone CRs, so the end byte ends the data exactly
// when it comes before the CR LF.
frame_result crlf_line_before(const uint8_t* a, uint16_t count, const uint8_t* end_byte) {
  assert(end_byte == nullptr || (end_byte >= a && end_byte < a + count));
  const size_t limit = end_byte ? static_cast<size_t>(end_byte - a) : count;
  size_t from = 0;
  while (const auto* cr = static_cast<const uint8_t*>(std::memchr(a + from, kCarriageReturn, limit - from))) {
    const auto stop = static_cast<size_t>(cr - a);
    if (stop + 1 >= count) return kIncomplete;  // only without an end byte, which would lie behind it
    if (a[stop + 1] == kLineFeed) return record_of(static_cast<uint32_t>(stop + 2));
    from = stop + 1;  // a lone carriage return is data
  }
  return end_byte ? end_of_data_behind(limit) : kIncomplete;
}

// A line that ends with its first LF (lf_line_ends); no byte ends the data.
frame_result lf_line(const uint8_t* a, uint16_t count) {
  const auto* lf = static_cast<const uint8_t*>(std::memchr(a, kLineFeed, count));
  return lf ? record_of(static_cast<uint32_t>(lf - a) + 1) : kIncomplete;
}

frame_result line(const uint8_t* a, uint16_t count, bool lf_ends) {
  return lf_ends ? lf_line(a, count) : text_line(a, count);
}

frame_result pcb_line(const uint8_t* a, uint16_t count, bool lf_ends) {
  frame_result r = line(a, count, lf_ends);
  if (r.kind != frame_kind::record) return r;
  uint16_t nuls = 0;
  while (a[nuls] == 0) ++nuls;  // stops at the line end at the latest
  return record_of(r.length - nuls, nuls);
}

bool matches_at(const uint8_t* a, uint32_t left, const uint8_t* pattern, uint8_t n) {
  return n != 0 && left >= n && a[0] == pattern[0] && std::memcmp(a, pattern, n) == 0;
}

frame_result gp_record(const run_settings& settings, const uint8_t* a, uint16_t count) {
  const byte_list& delimiter = settings.gp_record_delimiter;
  const byte_list& marker = settings.gp_end_marker;
  const auto dn = static_cast<uint8_t>(delimiter.size());
  const auto en = static_cast<uint8_t>(marker.size());
  for (uint32_t i = 0; i < count; ++i) {
    if (matches_at(a + i, count - i, delimiter.begin(), dn)) return record_of(i + dn);
    if (matches_at(a + i, count - i, marker.begin(), en)) return end_of_data_behind(i);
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
frame_result mi_record(const run_settings& settings, const uint8_t* a, uint16_t count) {
  const uint16_t slot = settings.record_length;
  if (slot < 2) return kInvalid;
  uint32_t used = 0;
  while (count - used >= slot) {
    if (a[used + 1] < 128) return record_of(slot, used);
    used += slot;
  }
  return incomplete(used);
}

frame_result rv_record(const run_settings& settings, const uint8_t* a, uint16_t count) {
  if (count < 2) return kIncomplete;
  if (settings.prefix_width == 1) return sized(a[0] + 2u, count);
  if (settings.prefix_width == 2) return sized(load_le16(a) + 4u, count);
  return kInvalid;
}

}  // namespace

frame_result frame_crlf_line(const uint8_t* address, uint16_t count, const uint8_t* end_byte) {
  return crlf_line_before(address, count, end_byte);
}

frame_result frame_record(const run_settings& settings, const run_options& options, const uint8_t* a,
                          uint16_t count) {
  switch (traits(settings.file_type).framing) {
    case record_framing::text_line: return line(a, count, options.lf_line_ends);
    case record_framing::text_line_after_nuls: return pcb_line(a, count, options.lf_line_ends);
    case record_framing::fixed: return sized(settings.record_length, count);
    case record_framing::fixed_until_end_byte:
      if (count == 0) return kIncomplete;
      if (a[0] == settings.eof_char) return kEndOfData;
      return sized(settings.record_length, count);
    case record_framing::self_counting_word: {
      if (count < 2) return kIncomplete;
      const uint16_t length = load_le16(a);
      if (length == 2) return kEndOfData;
      if (length < 2) return kInvalid;
      return sized(length, count);
    }
    case record_framing::word_high_first: return count < 2 ? kIncomplete : sized(load_be16(a) + 2u, count);
    case record_framing::word_low_first: return count < 2 ? kIncomplete : sized(load_le16(a) + 2u, count);
    case record_framing::block_chain: return fu_record(a, count);
    case record_framing::flagged_slots: return mi_record(settings, a, count);
    case record_framing::delimited: return gp_record(settings, a, count);
    case record_framing::length_prefix: return rv_record(settings, a, count);
    case record_framing::record_manager: break;
  }
  return kInvalid;  // BT records come from the record manager
}

}  // namespace engine
