// Reading the decimal text of a floating-point condition constant.
#include "engine/numbers/decimal_text.h"

namespace engine {
namespace {

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// One leading blank or sign, then a run of digits and points.
struct number_run {
  bool negative = false;
  uint64_t value = 0;    // the digits (a text of 15 characters fits 64 bits)
  int behind_point = 0;  // digits behind the last point; 0 without a point
  uint16_t end = 0;      // position behind the run
};

number_run read_run(const uint8_t* text, uint16_t length, uint16_t p) {
  number_run run;
  if (p < length && (text[p] == ' ' || text[p] == '+')) {
    ++p;
  } else if (p < length && text[p] == '-') {
    run.negative = true;
    ++p;
  }
  bool point = false;
  int counted = 0;  // digits since the last point
  for (; p < length && (is_digit(text[p]) || text[p] == '.'); ++p) {
    if (text[p] == '.') {
      point = true;
      counted = 0;
    } else {
      run.value = run.value * 10 + static_cast<uint64_t>(text[p] - '0');
      ++counted;
    }
  }
  run.behind_point = point ? counted : 0;
  run.end = p;
  return run;
}

}  // namespace

bool read_decimal_text(const uint8_t* text, uint16_t length, decimal_text& out) {
  out = decimal_text{};
  const number_run mantissa = read_run(text, length, 0);
  out.negative = mantissa.negative;
  out.mantissa = mantissa.value;
  out.fraction_digits = mantissa.behind_point;
  if (out.mantissa == 0) return true;
  const uint16_t p = mantissa.end;
  if (p < length && (text[p] == 'e' || text[p] == 'E')) {
    const number_run exponent = read_run(text, length, static_cast<uint16_t>(p + 1));
    if (exponent.value > (exponent.negative ? 32768u : 32767u)) return false;
    out.exponent = exponent.negative ? -static_cast<int>(exponent.value) : static_cast<int>(exponent.value);
    out.has_exponent = true;
  }
  return true;
}

}  // namespace engine
