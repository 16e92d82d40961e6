// Comparison of the character key types ALP, ALT, C and N.
//
// ALP and C compare the common length of both fields byte by byte as
// unsigned values (ALP after folding a..z onto A..Z, no other byte value);
// when those bytes agree, the longer field is the greater one.
// C in a TAB file has no length rule and stops, equal, right after a pair of
// equal TAB bytes, so that a key ends with the tab that ends its column.
//
// ALT compares collating weights and skips every character of weight 0,
// wherever it stands: trailing weight-0 characters count as skipped too, so
// a field equals itself with or without them and swapping the operands
// swaps greater and less.
//
// N reads numeric text: leading blanks, one optional sign, then digits with
// an optional point (the integer part ending at a point, a blank or CR,
// and at LF when lines end at LF). Each field is laid into a work buffer of 2w characters
// (w integer places, the point, w - 1 fraction places, w the longer length
// but at most 25), aligned on the point and filled with '0'; the buffers are
// then compared as bytes, reversed when both numbers are negative. Text
// that would land outside the buffer (an integer part over 25 places, a
// fraction over 24) is dropped, so no byte outside a buffer is written.
#include <algorithm>
#include <cstring>

#include "engine/records/compare.h"

namespace engine::key_compare {

namespace {

constexpr uint8_t kTabByte = 9;

// Result of the length rule once the common length held no difference.
inline uint8_t by_length(uint16_t a_length, uint16_t b_length) {
  if (a_length == b_length) return kFieldEqual;
  return a_length > b_length ? kFieldGreater : kFieldLess;
}

inline uint8_t fold_letter(uint8_t ch) {
  return static_cast<uint8_t>(ch - 'a') < 26 ? static_cast<uint8_t>(ch & 0xDF) : ch;
}

uint8_t compare_c_in_tab_file(const uint8_t* a, const uint8_t* b, uint16_t common) {
  for (uint16_t k = 0; k < common; ++k) {
    if (a[k] != b[k]) return a[k] > b[k] ? kFieldGreater : kFieldLess;
    if (a[k] == kTabByte) break;
  }
  return kFieldEqual;
}

// Index of the first character at or behind `from` whose weight is not 0.
inline uint16_t next_weighted(const uint8_t* weights, const uint8_t* field, uint16_t length, uint16_t from) {
  while (from < length && weights[field[from]] == 0) ++from;
  return from;
}

constexpr int kMaxNumericWidth = 25;

struct numeric_text {
  const uint8_t* digits;  // behind the blanks and the sign
  uint16_t length;
  bool negative;
};

numeric_text read_sign(const uint8_t* field, uint16_t length) {
  uint16_t k = 0;
  while (k < length && field[k] == ' ') ++k;
  bool negative = false;
  if (k < length && (field[k] == '-' || field[k] == '+')) {
    negative = field[k] == '-';
    ++k;
  }
  return {field + k, static_cast<uint16_t>(length - k), negative};
}

// Lays the number into buffer[0 .. 2w): integer digits end right before the
// point at buffer[w], a point in the text lands on it.
// The integer part ends at a point, a blank or CR, and with LF line ends
// also at LF.
void align_on_point(const numeric_text& text, int width, bool lf_ends, uint8_t* buffer) {
  std::memset(buffer, '0', static_cast<size_t>(2 * width));
  buffer[width] = '.';
  int before_point = 0;
  while (before_point < text.length) {
    const uint8_t ch = text.digits[before_point];
    if (ch == '.' || ch == ' ' || ch == '\r' || (ch == '\n' && lf_ends)) break;
    ++before_point;
  }
  int slot = width - before_point;
  for (uint16_t k = 0; k < text.length && slot < 2 * width; ++k, ++slot) {
    const uint8_t ch = text.digits[k];
    if (ch < '.' || ch > '9') break;
    if (slot >= 0) buffer[slot] = ch;
  }
}

}  // namespace

uint8_t compare_alp(const run_settings&, const uint8_t* a, uint16_t a_length, const uint8_t* b,
                    uint16_t b_length) {
  const uint16_t common = std::min(a_length, b_length);
  for (uint16_t k = 0; k < common; ++k) {
    const uint8_t x = fold_letter(a[k]);
    const uint8_t y = fold_letter(b[k]);
    if (x != y) return x > y ? kFieldGreater : kFieldLess;
  }
  return by_length(a_length, b_length);
}

uint8_t compare_c(const run_settings& settings, const uint8_t* a, uint16_t a_length, const uint8_t* b,
                  uint16_t b_length) {
  if (settings.file_type == kTAB) return compare_c_in_tab_file(a, b, std::min(a_length, b_length));
  return compare_characters(a, a_length, b, b_length);
}

uint8_t compare_alt(const run_settings& settings, const uint8_t* a, uint16_t a_length, const uint8_t* b,
                    uint16_t b_length) {
  const uint8_t* weights = settings.collating.weights;
  uint16_t ka = next_weighted(weights, a, a_length, 0);
  uint16_t kb = next_weighted(weights, b, b_length, 0);
  while (ka < a_length && kb < b_length) {
    const uint8_t x = weights[a[ka]];
    const uint8_t y = weights[b[kb]];
    if (x != y) return x > y ? kFieldGreater : kFieldLess;
    ka = next_weighted(weights, a, a_length, static_cast<uint16_t>(ka + 1));
    kb = next_weighted(weights, b, b_length, static_cast<uint16_t>(kb + 1));
  }
  const bool a_left = ka < a_length;
  const bool b_left = kb < b_length;
  if (a_left == b_left) return kFieldEqual;
  return a_left ? kFieldGreater : kFieldLess;
}

bool numeric_buffer(const run_settings& settings, const uint8_t* field, uint16_t length, int width,
                    uint8_t* buffer) {
  const numeric_text text = read_sign(field, length);
  align_on_point(text, width, settings.lf_line_ends, buffer);
  return text.negative;
}

uint8_t compare_n(const run_settings& settings, const uint8_t* a, uint16_t a_length, const uint8_t* b,
                  uint16_t b_length) {
  const numeric_text x = read_sign(a, a_length);
  const numeric_text y = read_sign(b, b_length);
  if (x.negative != y.negative) return x.negative ? kFieldLess : kFieldGreater;
  const int width = std::min<int>(std::max(a_length, b_length), kMaxNumericWidth);
  if (width == 0) return kFieldEqual;
  uint8_t buffer_a[2 * kMaxNumericWidth];
  uint8_t buffer_b[2 * kMaxNumericWidth];
  align_on_point(x, width, settings.lf_line_ends, buffer_a);
  align_on_point(y, width, settings.lf_line_ends, buffer_b);
  const int r = std::memcmp(buffer_a, buffer_b, static_cast<size_t>(2 * width));
  if (r == 0) return kFieldEqual;
  const bool greater = (r > 0) != x.negative;
  return greater ? kFieldGreater : kFieldLess;
}

}  // namespace engine::key_compare
