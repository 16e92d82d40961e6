/*
 * Turns a file type index into one constant row of facts about framing, positions, header and
 * trailer, so that callers read values instead of branching on the type. The header constants
 * describe which words the open step takes from the first input file, and a row refers to one of
 * them or to the empty header. Rows are picked by index alone, so their order must match the
 * numeric values of the types; the static_assert checks their count, not their order. Row values
 * are given by position, so a member added in the middle of file_type_traits shifts those behind
 * it. The table is constant and holds no run state, so lookups may come in any order.
 */
#include "engine/records/file_types.h"

#include <iterator>

namespace engine {

namespace {

using F = record_framing;
using P = field_positions;
using T = trailer_kind;

// clang-format off
constexpr header_words kNoHeader{};
// The length word is read high byte first: bytes 00h 50h mean 80. The word at offset 4 serves as
// limit on input and, through the row's count offset 4 and width 2, receives the count on output.
constexpr header_words kCrHeader{.opens_file = true, .length_offset = 0, .length_high_first = true,
                                 .limit_offset = 4, .bypass = 6, .sets_bypass = true, .keep = true};
// The bypass is fixed, so no least_bypass is needed. The count offset and width here are for
// reading input and must agree with the 1 and 2 in the type's row, which are for output.
constexpr header_words kDbiHeader{.opens_file = true, .length_offset = 6, .bypass = 521,
                                  .sets_bypass = true, .keep = true, .count_offset = 1, .count_width = 2};
// The 32 bytes of the file header and the 0Dh that ends the field list.
constexpr uint16_t kDb3LeastHeader = 33;
// The bypass comes from the word at offset 8, hence the lower bound. The 4-byte count fills
// offsets 4 to 7, right before that word.
constexpr header_words kDb3Header{.opens_file = true, .length_offset = 10, .bypass_offset = 8,
                                  .sets_bypass = true, .keep = true, .least_bypass = kDb3LeastHeader,
                                  .count_offset = 4, .count_width = 4};
// With opens_file left false the one byte is bypassed unread, yet still kept for the output.
constexpr header_words kFuHeader{.bypass = 1, .sets_bypass = true, .keep = true};
// A length word of 80 gives slots of 82 bytes and, with bypass_is_length, a bypass of 82. Without
// keep, that header slot does not go ahead of the output.
constexpr header_words kMiHeader{.opens_file = true, .length_offset = 0, .length_addend = 2,
                                 .bypass_is_length = true, .sets_bypass = true};
// Same arithmetic as MI, but the header slot is kept.
constexpr header_words kMrHeader{.opens_file = true, .length_offset = 0, .length_addend = 2,
                                 .bypass_is_length = true, .sets_bypass = true, .keep = true};
// A word of 255 at offset 2 means 1-byte prefixes, 256 means 2-byte ones. No length offset is set,
// since each record brings its own length.
constexpr header_words kRvHeader{.opens_file = true, .prefix_offset = 2, .bypass = 4,
                                 .sets_bypass = true, .keep = true};

// (the file type), framing, fixed length, text lines, positions, prefix bytes, prefix is width,
// header, trailer, count offset, count width, output from slot word, description
constexpr file_type_traits kTraits[] = {
    /* BT  */ {F::record_manager, false, false, P::from_first_byte, 0, false, kNoHeader, T::none, 0, 0, false,
              "records delivered by the record manager"},
    /* CI  */ {F::self_counting_word, false, false, P::from_first_byte, 0, false, kNoHeader, T::end_bytes_zero_pad, 0, 0, false,
              "records behind a length word (low byte first) that counts itself"},
    /* CR  */ {F::fixed, true, false, P::from_first_byte, 0, false, kCrHeader, T::zero_pad_256, 4, 2, false,
              "fixed-length records behind a 6-byte header with their length and count"},
    /* CS  */ {F::word_high_first, false, false, P::from_first_byte, 0, false, kNoHeader, T::end_bytes_zero_pad, 0, 0, false,
              "records behind a length word (high byte first) that does not count itself"},
    /* DBI */ {F::fixed_until_end_byte, true, false, P::from_first_byte, 0, false, kDbiHeader, T::end_byte_pad_512, 1, 2, false,
              "dBASE II data file: fixed-length records behind a 521-byte header"},
    /* DB3 */ {F::fixed_until_end_byte, true, false, P::from_first_byte, 0, false, kDb3Header, T::end_byte, 4, 4, false,
              "dBASE III data file: fixed-length records behind the header the file describes"},
    /* FIX */ {F::fixed, true, false, P::from_first_byte, 0, false, kNoHeader, T::none, 0, 0, false,
              "fixed-length records"},
    /* FE  */ {F::fixed_until_end_byte, true, false, P::from_first_byte, 0, false, kNoHeader, T::eof_char, 0, 0, false,
              "fixed-length records up to an end byte"},
    /* FU  */ {F::block_chain, false, false, P::from_first_byte, 0, false, kFuHeader, T::none, 0, 0, false,
              "records of chained blocks, each behind a length byte"},
    /* MI  */ {F::flagged_slots, true, false, P::behind_prefix, 4, false, kMiHeader, T::none, 0, 0, true,
              "fixed-length slots behind a header slot; flagged slots are left out"},
    /* MP  */ {F::text_line, false, true, P::from_first_byte, 0, false, kNoHeader, T::end_byte, 0, 0, false,
              "text lines"},
    /* MR  */ {F::fixed, true, false, P::behind_prefix, 2, false, kMrHeader, T::none, 0, 0, false,
              "fixed-length slots behind a header slot"},
    /* MS  */ {F::word_low_first, false, false, P::behind_prefix, 2, false, kNoHeader, T::none, 0, 0, false,
              "records behind a length word (low byte first) that does not count itself"},
    /* PCB */ {F::text_line_after_nuls, false, true, P::columns_of_8, 0, false, kNoHeader, T::end_byte, 0, 0, false,
              "text lines; NUL bytes before a line are left out"},
    /* TXT */ {F::text_line, false, true, P::from_first_byte, 0, false, kNoHeader, T::end_byte, 0, 0, false,
              "text lines"},
    /* TAB */ {F::text_line, false, true, P::tab_stops, 0, false, kNoHeader, T::none, 0, 0, false,
              "text lines with tab stops every 8 columns"},
    /* GP  */ {F::delimited, false, false, P::from_first_byte, 0, false, kNoHeader, T::gp_end_marker, 0, 0, false,
              "records ending in a delimiter string; the data ends at an end string"},
    /* RV  */ {F::length_prefix, false, false, P::behind_prefix, 0, true, kRvHeader, T::none, 0, 0, false,
              "records behind a length prefix of 1 or 2 bytes, as the header says"},
};
// clang-format on
static_assert(std::size(kTraits) == kFileTypeCount, "a file type without its row of traits");

}  // namespace

// An index outside the table gets the TXT row, so the reference is valid for any argument. It
// refers to static storage and may be held for the whole run.
const file_type_traits& traits(file_type_index type) { return kTraits[type < kFileTypeCount ? type : kTXT]; }

}  // namespace engine
