#include "engine/records/file_types.h"

namespace engine {

namespace {

using F = record_framing;
using P = field_positions;
using T = trailer_kind;

// clang-format off
constexpr header_words kNoHeader{};
constexpr header_words kCrHeader{.opens_file = true, .length_offset = 0, .length_high_first = true,
                                 .limit_offset = 4, .bypass = 6, .sets_bypass = true, .keep = true};
constexpr header_words kDbiHeader{.opens_file = true, .length_offset = 6, .bypass = 521,
                                  .sets_bypass = true, .keep = true, .count_offset = 1, .count_width = 2};
// The 32 bytes of the file header and the 0Dh that ends the field list.
constexpr uint16_t kDb3LeastHeader = 33;
constexpr header_words kDb3Header{.opens_file = true, .length_offset = 10, .bypass_offset = 8,
                                  .sets_bypass = true, .keep = true, .least_bypass = kDb3LeastHeader,
                                  .count_offset = 4, .count_width = 4};
constexpr header_words kFuHeader{.bypass = 1, .sets_bypass = true, .keep = true};
constexpr header_words kMiHeader{.opens_file = true, .length_offset = 0, .length_addend = 2,
                                 .bypass_is_length = true, .sets_bypass = true};
constexpr header_words kMrHeader{.opens_file = true, .length_offset = 0, .length_addend = 2,
                                 .bypass_is_length = true, .sets_bypass = true, .keep = true};
constexpr header_words kRvHeader{.opens_file = true, .prefix_offset = 2, .bypass = 4,
                                 .sets_bypass = true, .keep = true};

// (the file type), framing, fixed length, text lines, positions, prefix bytes, prefix is width,
// header, trailer, count offset, count width, output from slot word
constexpr file_type_traits kTraits[kFileTypeCount] = {
    /* BT  */ {F::record_manager, false, false, P::from_first_byte, 0, false, kNoHeader, T::none, 0, 0, false},
    /* CI  */ {F::self_counting_word, false, false, P::from_first_byte, 0, false, kNoHeader, T::end_bytes_zero_pad, 0, 0, false},
    /* CR  */ {F::fixed, true, false, P::from_first_byte, 0, false, kCrHeader, T::zero_pad_256, 4, 2, false},
    /* CS  */ {F::word_high_first, false, false, P::from_first_byte, 0, false, kNoHeader, T::end_bytes_zero_pad, 0, 0, false},
    /* DBI */ {F::fixed_until_end_byte, true, false, P::from_first_byte, 0, false, kDbiHeader, T::end_byte_pad_512, 1, 2, false},
    /* DB3 */ {F::fixed_until_end_byte, true, false, P::from_first_byte, 0, false, kDb3Header, T::end_byte, 4, 4, false},
    /* FIX */ {F::fixed, true, false, P::from_first_byte, 0, false, kNoHeader, T::none, 0, 0, false},
    /* FE  */ {F::fixed_until_end_byte, true, false, P::from_first_byte, 0, false, kNoHeader, T::eof_char, 0, 0, false},
    /* FU  */ {F::block_chain, false, false, P::from_first_byte, 0, false, kFuHeader, T::none, 0, 0, false},
    /* MI  */ {F::flagged_slots, true, false, P::behind_prefix, 4, false, kMiHeader, T::none, 0, 0, true},
    /* MP  */ {F::text_line, false, true, P::from_first_byte, 0, false, kNoHeader, T::end_byte, 0, 0, false},
    /* MR  */ {F::fixed, true, false, P::behind_prefix, 2, false, kMrHeader, T::none, 0, 0, false},
    /* MS  */ {F::word_low_first, false, false, P::behind_prefix, 2, false, kNoHeader, T::none, 0, 0, false},
    /* PCB */ {F::text_line_after_nuls, false, true, P::columns_of_8, 0, false, kNoHeader, T::end_byte, 0, 0, false},
    /* TXT */ {F::text_line, false, true, P::from_first_byte, 0, false, kNoHeader, T::end_byte, 0, 0, false},
    /* TAB */ {F::text_line, false, true, P::tab_stops, 0, false, kNoHeader, T::none, 0, 0, false},
    /* GP  */ {F::delimited, false, false, P::from_first_byte, 0, false, kNoHeader, T::gp_end_marker, 0, 0, false},
    /* RV  */ {F::length_prefix, false, false, P::behind_prefix, 0, true, kRvHeader, T::none, 0, 0, false},
};
// clang-format on

}  // namespace

const file_type_traits& traits(file_type_index type) { return kTraits[type < kFileTypeCount ? type : kTXT]; }

}  // namespace engine
