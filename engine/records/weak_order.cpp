// Which comparisons order consistently.
//
// A comparison is a strict weak order when it is the order of some value
// computed from each field alone, the same way for every field: then
// "less", "equal" and "greater" are those of the two values, and the usual
// laws hold. The question per key type is therefore whether the answer
// for a pair of fields depends on anything but the two fields one at a
// time.
//
//   C outside TAB files, ALP   the bytes (ALP with a..z folded), then the
//                       longer field greater: plain lexicographic order of
//                       the field's bytes. A weak order for any lengths, so
//                       also for fields clipped at a short record's end and
//                       for #n fields.
//   ALT                 the sequence of non-zero weights, compared the same
//                       way. A weak order for any lengths.
//   SP, DP              each field is read as 4 or 8 bytes: a positioned
//                       one from the record (its following bytes, zeros
//                       behind the record's end), a #n one zero-padded by
//                       its own length; then sign and magnitude of that
//                       value. A weak order for any lengths.
//   I, W positioned     (from position 1) read the same way from the record, 2 or 4 bytes
//                       as the key's length says: a value of each record
//                       alone, so a weak order for any record lengths.
//   C in TAB files      only the common length counts, there is no length
//                       rule and a pair of tabs stops the comparison. A
//                       field of length 0 equals every other field while
//                       those differ among themselves: not a weak order
//                       wherever two fields can differ in length, which a
//                       file of text lines always allows.
//   BIN BR6 BR1 DFP E   these take their byte count from the second
//   P T Z, #n I and W   field; the first field is read zero-padded or cut
//                       to it. For two fields of one length that is a
//                       value of each field (sign, then magnitude in the
//                       type's byte order); for fields of different lengths
//                       swapping them changes what is compared. A weak
//                       order only where every field of the key has the
//                       same length: a positioned key in a file type whose
//                       records all have record_length bytes (the field is
//                       then clipped, if at all, the same way in every
//                       record). Never for #n keys or records of varying
//                       length.
//   N                   the width w = min(max(len1, len2), 25) depends on
//                       both fields, but a field of at most w bytes always
//                       lies wholly inside its work buffer, aligned on the
//                       point, so that for fields of at most 25 bytes the
//                       buffers compare as the numbers themselves: a weak
//                       order. Positioned keys of at most 25 bytes qualify,
//                       and so does any positioned key in records of one
//                       length (every pair then has the same w); #n keys
//                       (any field length) do not.
//
// Several keys compare lexicographically, which keeps a weak order; a
// descending key reverses one, which keeps it too. A key type outside the
// table compares equal: trivially a weak order.
#include "engine/records/weak_order.h"

#include "engine/records/file_types.h"

namespace engine {

namespace {

constexpr uint16_t kMaxConsistentNumericWidth = 25;

// Every record of the run has record_length bytes.
bool records_of_one_length(const run_settings& settings) { return traits(settings.file_type).fixed_length; }

}  // namespace

bool key_is_weak_order(const run_settings& settings, const key_entry& key) {
  const bool positioned = key.length != 0;
  switch (key.key_type) {
    case kALP:
    case kALT:
    case kSP:
    case kDP: return true;
    case kC: return settings.file_type != kTAB;
    case kN:
      return positioned && (key.length <= kMaxConsistentNumericWidth || records_of_one_length(settings));
    case kI:
    case kW: return positioned && (key.position != 0 || records_of_one_length(settings));
    case kBIN:
    case kBR6:
    case kBR1:
    case kDFP:
    case kE:
    case kP:
    case kT:
    case kZ: return positioned && records_of_one_length(settings);
  }
  return true;
}

bool comparison_is_weak_order(const run_settings& settings) {
  for (const key_entry& key : settings.keys)
    if (!key_is_weak_order(settings, key)) return false;
  return true;
}

}  // namespace engine
