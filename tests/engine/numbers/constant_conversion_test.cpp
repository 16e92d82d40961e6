// convert_constant: I, SP and DP constants, byte for byte, their failures,
// and the types whose constants stay text.
#include "engine/numbers/constant_conversion.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine/numbers/single_precision.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::hex;

// The literal after conversion as hex (the first n bytes), or "fail".
std::string convert(engine::key_type_index type, const std::string& text, size_t n) {
  uint8_t literal[15] = {};
  std::memcpy(literal, text.data(), text.size() < 15 ? text.size() : 15);
  if (!engine::convert_constant(type, literal, static_cast<uint16_t>(text.size()))) return "fail";
  return hex(literal, n);
}

struct conversion_case {
  const char* text;
  const char* bytes;
};

TEST(ConvertConstant, IntegerIsSixteenBitsWithItsSignExtension) {
  // clang-format off
  const conversion_case cases[] = {
      {"300", "2C 01 00 00"},   {"0", "00 00 00 00"},    {"123", "7B 00 00 00"},
      {"65535", "FF FF FF FF"}, {"32768", "00 80 FF FF"}, {"32767", "FF 7F 00 00"},
      {" 12", "0C 00 00 00"},   {"12 x", "0C 00 00 00"},  {"12,", "0C 00 00 00"},
      {"12)", "0C 00 00 00"},   {"65536", "fail"},        {"-1", "fail"},
      {"12x", "fail"},          {"", "fail"},             {"+5", "fail"},
      {"1.5", "fail"},          {"12\t", "fail"},         {"999999999999999", "fail"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(convert(engine::kI, c.text, 4), c.bytes) << c.text;
  // Only the start of the literal is overwritten.
  EXPECT_EQ(convert(engine::kI, "12345", 5), "39 30 00 00 35");
}

TEST(ConvertConstant, SinglePrecisionByteForByte) {
  // clang-format off
  const conversion_case cases[] = {
      {"1", "00 00 00 81"},          {"10", "00 00 20 84"},        {"-7", "00 00 E0 83"},
      {"1E3", "00 00 7A 8A"},        {"3E2", "00 00 16 89"},       {"100", "00 00 48 87"},
      {"0.1", "CD CC 4C 7D"},        {"1E-1", "CD CC 4C 7D"},      {"1.5", "00 00 40 81"},
      {"-0.5", "00 00 80 80"},       {".5", "00 00 00 80"},        {"5.", "00 00 20 83"},
      {"1E-2", "0A D7 23 7A"},       {"3.14159", "CF 0F 49 82"},   {"1E10", "F9 02 15 A2"},
      {"1E38", "9A 76 16 FF"},       {"1E-38", "DC C7 59 02"},     {" 5", "00 00 20 83"},
      {"+5", "00 00 20 83"},         {"5E+1", "00 00 48 86"},      {"5E 1", "00 00 48 86"},
      {"1e", "00 00 00 81"},         {"12x", "00 00 40 84"},       {"1.2.3", "CD CC 44 84"},
      {"1E1.5", "A9 5F 63 B2"},      // points in the exponent are ignored: 1E15
      // The 24 most significant bits of the mantissa, not rounded.
      {"2147483647", "FF FF 7F 9F"},
      // Zero, and texts whose mantissa reads as zero.
      {"0", "00 00 00 00"},          {"0E5", "00 00 00 00"},       {"0E99999", "00 00 00 00"},
      {"  5", "00 00 00 00"},        {"abc", "00 00 00 00"},       {"", "00 00 00 00"},
      {"-", "00 00 00 00"},
      // Failures: mantissa of 2^31 or more, exponent beyond 16 bits, range.
      {"2147483648", "fail"},        {"1E40", "fail"},             {"1E-50", "fail"},
      {"1E39", "fail"},              {"1E-39", "fail"},            {"1E32768", "fail"},
      {"1E-32768", "fail"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(convert(engine::kSP, c.text, 4), c.bytes) << c.text;
}

TEST(ConvertConstant, SinglePrecisionRoundsEachProductToNearestEven) {
  const conversion_case cases[] = {
      // 134217800 lies exactly between two values: the even one is taken.
      {"13421780E1", "04 00 00 9C"},
      // 134217880 likewise, and here the even value is the greater one.
      {"13421788E1", "0A 00 00 9C"},
      // A guard byte of exactly 80h with lower bits set rounds up.
      {"911E-3", "4D 37 69 80"},
      // The power of ten is itself rounded: this is not the value nearest
      // to 10^-13 (which ends in 13).
      {"1E-13", "14 2E 61 55"},
  };
  for (const auto& c : cases) EXPECT_EQ(convert(engine::kSP, c.text, 4), c.bytes) << c.text;
}

TEST(SinglePrecision, ProductsAndTheReciprocal) {
  engine::single_value v;
  ASSERT_TRUE(engine::single_multiply(engine::kSingleTen, engine::kSingleTen, v));
  uint8_t b[4];
  engine::single_store(v, b);
  EXPECT_EQ(hex(b, 4), "00 00 48 87");
  ASSERT_TRUE(engine::single_reciprocal(engine::kSingleOne, v));
  engine::single_store(v, b);
  EXPECT_EQ(hex(b, 4), "00 00 00 81");
  ASSERT_TRUE(engine::single_reciprocal(engine::kSingleTen, v));
  engine::single_store(v, b);
  EXPECT_EQ(hex(b, 4), "CD CC 4C 7D");
  // The sign of a product is the exclusive or of the signs.
  engine::single_value minus_ten = engine::kSingleTen;
  minus_ten.negative = true;
  ASSERT_TRUE(engine::single_multiply(minus_ten, minus_ten, v));
  EXPECT_FALSE(v.negative);
  ASSERT_TRUE(engine::single_multiply(minus_ten, engine::kSingleTen, v));
  EXPECT_TRUE(v.negative);
  // Exponents leaving 1..255 fail.
  const engine::single_value big{0x800000, 200, false};
  EXPECT_FALSE(engine::single_multiply(big, big, v));
  const engine::single_value tiny{0x800000, 40, false};
  EXPECT_FALSE(engine::single_multiply(tiny, tiny, v));
  const engine::single_value smallest{0x800000, 1, false};
  EXPECT_FALSE(engine::single_reciprocal(smallest, v));
}

TEST(ConvertConstant, DoublePrecisionIsConvertedToo) {
  // clang-format off
  const conversion_case cases[] = {
      {"1", "00 00 00 00 00 00 00 81"},       {"10", "00 00 00 00 00 00 20 84"},
      {"-7", "00 00 00 00 00 00 E0 83"},      {"0.1", "CD CC CC CC CC CC 4C 7D"},
      {"1E-1", "CD CC CC CC CC CC 4C 7D"},    {"0.3", "9A 99 99 99 99 99 19 7F"},
      {"1.5E0", "00 00 00 00 00 00 40 81"},   {"-0.5", "00 00 00 00 00 00 80 80"},
      {"1E38", "89 0D B5 50 99 76 16 FF"},    {"1.7E38", "69 FD 66 3C 9E C9 7F FF"},
      {"1E-38", "22 C7 53 ED DC C7 59 02"},   {"-1E-38", "22 C7 53 ED DC C7 D9 02"},
      {"3E-39", "15 11 FF 27 1E AB 02 01"},   {" 5", "00 00 00 00 00 00 20 83"},
      {"12x", "00 00 00 00 00 00 40 84"},
      // Mantissas beyond 31 bits are exact in 56.
      {"2147483648", "00 00 00 00 00 00 00 A0"},
      {"123456789012345", "00 F2 BE 1B 0C 91 60 AF"},
      // 7 x 10^23 and 9 x 10^23 need 57 bits: a tie, resolved to even.
      {"7E23", "BE 0C 29 77 13 3B 14 D0"},    {"9E23", "AA A2 EB 06 19 95 3E D0"},
      // Just above a tie: the remainder of the division decides upwards.
      {"0.0873", "27 C2 86 A7 57 CA 32 7D"},
      {"0", "00 00 00 00 00 00 00 00"},       {"  5", "00 00 00 00 00 00 00 00"},
      {"1.8E38", "fail"},                     {"1E39", "fail"},
      {"1E40", "fail"},                       {"1E41", "fail"},
      {"2.9E-39", "fail"},                    {"1E-60", "fail"},
      {"1E-61", "fail"},                      {"1E32768", "fail"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(convert(engine::kDP, c.text, 8), c.bytes) << c.text;
}

TEST(ConvertConstant, TextTypesStayAsWritten) {
  for (engine::key_type_index type : {engine::kALP, engine::kALT, engine::kC, engine::kN, engine::kBIN})
    EXPECT_EQ(convert(type, "12AB", 5), "31 32 41 42 00") << int{type};
}

}  // namespace
