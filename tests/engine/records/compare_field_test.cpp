// Field comparison of every key type: worked cases, order against the
// numeric value behind each encoding, and reads confined to the fields.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/records/compare.h"
#include "engine/run_control.h"
#include "platform/faulty_dos.h"
#include "tests/support/test_support.h"

namespace {

using engine::kFieldEqual;
using engine::kFieldGreater;
using engine::kFieldLess;
using bytes = std::string;

const char* result_name(uint8_t r) {
  switch (r) {
    case kFieldEqual: return "equal";
    case kFieldGreater: return "greater";
    case kFieldLess: return "less";
    default: return "?";
  }
}

uint8_t swapped(uint8_t r) {
  if (r == kFieldGreater) return kFieldLess;
  if (r == kFieldLess) return kFieldGreater;
  return r;
}

class CompareField : public ::testing::Test {
 protected:
  // Compares copies of both operands, each ending where its allocation
  // ends, so that the sanitizer build reports any read behind a field (an
  // empty field points just behind a one-byte allocation, since reads of a
  // zero-byte allocation go unreported).
  uint8_t compare(engine::key_type_index type, const bytes& a, const bytes& b) {
    std::unique_ptr<uint8_t[]> x(new uint8_t[std::max<size_t>(a.size(), 1)]);
    std::unique_ptr<uint8_t[]> y(new uint8_t[std::max<size_t>(b.size(), 1)]);
    uint8_t* const xa = x.get() + (a.empty() ? 1 : 0);
    uint8_t* const yb = y.get() + (b.empty() ? 1 : 0);
    std::memcpy(xa, a.data(), a.size());
    std::memcpy(yb, b.data(), b.size());
    return engine::compare_field(st, type, xa, static_cast<uint16_t>(a.size()), yb,
                                 static_cast<uint16_t>(b.size()));
  }

  engine::run_settings st;
};

struct field_case {
  engine::key_type_index type;
  bytes a;
  bytes b;
  uint8_t expected;
};

TEST_F(CompareField, WorkedCasesOfEveryKeyType) {
  using namespace engine;
  const std::vector<field_case> cases = {
      // ALP folds a..z only, then the longer field is greater.
      {kALP, "abc", "ABC", kFieldEqual},
      {kALP, "\x84", "Z", kFieldGreater},
      {kALP, "AB", "ABC", kFieldLess},
      {kALP, "a", "B", kFieldLess},
      {kALP, "z", "Z", kFieldEqual},
      {kALP, "`", "@", kFieldGreater},  // 0x60 and 0x7B lie just outside a..z
      {kALP, "{", "[", kFieldGreater},
      {kALP, "", "", kFieldEqual},
      // C compares unsigned bytes as they are.
      {kC, "AB ", "AB", kFieldGreater},
      {kC, "a", "B", kFieldGreater},
      {kC, "ABC", "ABD", kFieldLess},
      {kC, "\xFF", "\x01", kFieldGreater},
      {kC, "", "A", kFieldLess},
      {kC, "  0", "  0", kFieldEqual},
      // N: numeric text aligned on the point.
      {kN, " ", "0", kFieldEqual},
      {kN, "", "0", kFieldEqual},
      {kN, "-0", "0", kFieldLess},
      {kN, "+5", "5", kFieldEqual},
      {kN, "10", "9.99", kFieldGreater},
      {kN, "12.5", "12.50", kFieldEqual},
      {kN, "007", "7", kFieldEqual},
      {kN, "-3", "-12", kFieldGreater},
      {kN, "  12", "12", kFieldEqual},
      {kN, "1.5", "1.25", kFieldGreater},
      {kN, "-1.5", "-1.25", kFieldLess},
      {kN, "12\r\n", "12", kFieldEqual},  // a line end ends the number
      {kN, " -4", "-4", kFieldEqual},
      {kN, ".5", "0.5", kFieldEqual},
      // T: digits, then a sign byte.
      {kT, "12-", "05 ", kFieldLess},
      {kT, "12 ", "05 ", kFieldGreater},
      {kT, "12-", "05-", kFieldLess},
      {kT, "00-", "00 ", kFieldLess},
      {kT, "07+", "07 ", kFieldEqual},  // the sign byte takes part only as the sign
      // P: the low half of the last byte is the sign.
      {kP, "\x12\x3D", "\x12\x3C", kFieldLess},
      {kP, "\x12\x3C", "\x12\x4C", kFieldLess},
      {kP, "\x12\x3D", "\x12\x4D", kFieldGreater},
      {kP, "\x12\x3B", "\x12\x3F", kFieldLess},
      {kP, "\x99\x9F", "\x01\x0C", kFieldGreater},
      // Z: the high half of the last byte is the sign.
      {kZ, "\xF1\xD2", "\xF1\xC2", kFieldLess},
      {kZ, "\xF1\xC2", "\xF1\xC3", kFieldLess},
      {kZ, "\xF1\xD2", "\xF1\xD3", kFieldGreater},
      {kZ, "\xF9\x79", "\xF0\x30", kFieldLess},  // 7 has three one bits, 3 two
      // I: signed little-endian, 2 bytes or 4.
      {kI, "\xFF\xFF", bytes("\x01\x00", 2), kFieldLess},
      {kI, "\xFF\xFF\xFF\xFF", bytes(4, '\0'), kFieldLess},
      {kI, bytes("\x00\x00\x01\x00", 4), bytes("\xFF\xFF\x00\x00", 4), kFieldGreater},
      {kI, bytes("\xFF\xFF\x00\x00", 4), bytes("\x01\x00\x00\x00", 4), kFieldGreater},
      {kI, bytes("\x00\x80", 2), bytes("\xFF\x7F", 2), kFieldLess},
      // W: the same bytes unsigned.
      {kW, "\xFF\xFF", bytes("\x01\x00", 2), kFieldGreater},
      {kW, "\xFF\xFF\xFF\xFF", bytes(4, '\0'), kFieldGreater},
      {kW, bytes("\x00\x00\x01\x00", 4), bytes("\xFF\xFF\x00\x00", 4), kFieldGreater},
      {kW, bytes("\x00\x80", 2), bytes("\xFF\x7F", 2), kFieldGreater},
      // BIN: two's complement, most significant byte first.
      {kBIN, bytes("\x80\x00", 2), "\x7F\xFF", kFieldLess},
      {kBIN, "\xFF\xFF", bytes("\x80\x00", 2), kFieldGreater},
      {kBIN, bytes("\x00\x01", 2), bytes("\x00\x00", 2), kFieldGreater},
      // E: IEEE values stored little-endian (1.0f, 2.0f, -1.0f, -2.0f, -0.0f).
      {kE, bytes("\x00\x00\x00\xC0", 4), bytes("\x00\x00\x80\xBF", 4), kFieldLess},
      {kE, bytes("\x00\x00\x80\x3F", 4), bytes("\x00\x00\x00\x40", 4), kFieldLess},
      {kE, bytes("\x00\x00\x80\xBF", 4), bytes("\x00\x00\x80\x3F", 4), kFieldLess},
      {kE, bytes("\x00\x00\x00\x80", 4), bytes(4, '\0'), kFieldLess},
      // DFP: sign and magnitude, most significant byte first.
      {kDFP, bytes("\x00\x05", 2), bytes("\x00\x04", 2), kFieldGreater},
      {kDFP, bytes("\x80\x05", 2), bytes("\x80\x04", 2), kFieldLess},
      {kDFP, bytes("\x80\x00", 2), bytes("\x00\x00", 2), kFieldLess},
      {kDFP, bytes("\x80\x01", 2), bytes("\x7F\xFF", 2), kFieldLess},
      // SP: 1 = 00 00 00 81, 10 = 00 00 20 84, -7 = 00 00 E0 83,
      // 1000 = 00 00 7A 8A, 300 = 00 00 16 89, -10 = 00 00 A0 84.
      {kSP, bytes("\x00\x00\x00\x81", 4), bytes("\x00\x00\x20\x84", 4), kFieldLess},
      {kSP, bytes("\x00\x00\xE0\x83", 4), bytes("\x00\x00\x00\x81", 4), kFieldLess},
      {kSP, bytes("\x00\x00\x16\x89", 4), bytes("\x00\x00\x7A\x8A", 4), kFieldLess},
      {kSP, bytes("\x00\x00\xA0\x84", 4), bytes("\x00\x00\xE0\x83", 4), kFieldLess},
      {kSP, bytes(4, '\0'), bytes("\x00\x00\xE0\x83", 4), kFieldGreater},
      {kSP, bytes("\x01\x00\x00\x81", 4), bytes("\x00\x00\x00\x81", 4), kFieldGreater},
      // DP: the same shape over 8 bytes.
      {kDP, bytes("\x00\x00\x00\x00\x00\x00\x40\x81", 8), bytes("\x00\x00\x00\x00\x00\x00\x00\x81", 8),
       kFieldGreater},
      {kDP, bytes("\x00\x00\x00\x00\x00\x00\xE0\x83", 8), bytes("\x00\x00\x00\x00\x00\x00\x00\x81", 8),
       kFieldLess},
      {kDP, bytes("\x00\x00\x00\x00\x00\x00\xA0\x84", 8), bytes("\x00\x00\x00\x00\x00\x00\xE0\x83", 8),
       kFieldLess},
      {kDP, bytes("\x01\x00\x00\x00\x00\x00\x00\x81", 8), bytes("\xFF\x00\x00\x00\x00\x00\x00\x81", 8),
       kFieldLess},
      // BR6: exponent in byte 0, mantissa in bytes 1..5 with the sign on top.
      {kBR6, bytes("\x82\x00\x00\x00\x00\x00", 6), bytes("\x81\x00\x00\x00\x00\x40", 6), kFieldGreater},
      {kBR6, bytes("\x81\x00\x00\x00\x00\x80", 6), bytes("\x81\x00\x00\x00\x00\x00", 6), kFieldLess},
      {kBR6, bytes("\x82\x00\x00\x00\x00\x80", 6), bytes("\x81\x00\x00\x00\x00\x80", 6), kFieldLess},
      {kBR6, bytes("\x81\x01\x00\x00\x00\x00", 6), bytes("\x81\x00\x00\x00\x00\x01", 6), kFieldLess},
      // BR1: sign in bit 7 of byte 0, then byte 0's low bits, bytes n-1 .. 1.
      {kBR1, bytes("\x01\x00\x00", 3), bytes("\x00\xFF\xFF", 3), kFieldGreater},
      {kBR1, bytes("\x00\x00\x01", 3), bytes("\x00\xFF\x00", 3), kFieldGreater},
      {kBR1, bytes("\x81\x00\x00", 3), "\x80\xFF\xFF", kFieldLess},
      {kBR1, bytes("\x80\x00\x01", 3), bytes("\x00\x00\x00", 3), kFieldLess},
  };
  for (const field_case& c : cases) {
    EXPECT_STREQ(result_name(compare(c.type, c.a, c.b)), result_name(c.expected))
        << "type " << int(c.type) << " first " << ::testing::PrintToString(c.a) << " second "
        << ::testing::PrintToString(c.b);
  }
}

TEST_F(CompareField, CharacterKeyInTabFileStopsAtTheTabAndHasNoLengthRule) {
  st.file_type = engine::kTAB;
  const std::vector<field_case> cases = {
      {engine::kC, "AB\tX", "AB\tY", kFieldEqual}, {engine::kC, "ABX", "ABY", kFieldLess},
      {engine::kC, "AB", "ABC", kFieldEqual},      {engine::kC, "AC\tX", "AB\tX", kFieldGreater},
      {engine::kC, "A\t", "A\n", kFieldLess},      {engine::kC, "", "X", kFieldEqual},
  };
  for (const field_case& c : cases) {
    EXPECT_STREQ(result_name(compare(c.type, c.a, c.b)), result_name(c.expected))
        << ::testing::PrintToString(c.a) << " vs " << ::testing::PrintToString(c.b);
  }
  // The TAB rule belongs to C alone.
  EXPECT_EQ(compare(engine::kALP, "AB\tX", "AB\tY"), kFieldLess);
  // Other file types keep the length rule.
  st.file_type = engine::kPCB;
  EXPECT_EQ(compare(engine::kC, "AB\tX", "AB\tY"), kFieldLess);
  EXPECT_EQ(compare(engine::kC, "AB", "ABC"), kFieldLess);
}

TEST_F(CompareField, AlternateSequenceComparesWeightsAndSkipsWeightZero) {
  for (int v = 0; v < 256; ++v) st.collating.weights[v] = static_cast<uint8_t>(v);
  st.collating.weights[static_cast<uint8_t>(' ')] = 0;
  st.collating.weights[static_cast<uint8_t>('-')] = 0;
  st.collating.weights[static_cast<uint8_t>('Z')] = 1;  // Z collates before every letter
  st.collating.weights[static_cast<uint8_t>('a')] = 'A';
  const std::vector<field_case> cases = {
      {engine::kALT, "AB-C", "A BC", kFieldEqual},
      {engine::kALT, "AB ", "AB", kFieldEqual},  // weight-0 characters at the end are skipped
      {engine::kALT, "  ", "", kFieldEqual},
      {engine::kALT, "AB", "ABC", kFieldLess},
      {engine::kALT, "AB -", "A-BC", kFieldLess},
      {engine::kALT, "Z", "A", kFieldLess},
      {engine::kALT, "a", "A", kFieldEqual},
      {engine::kALT, "B", "A-", kFieldGreater},
  };
  for (const field_case& c : cases) {
    EXPECT_STREQ(result_name(compare(c.type, c.a, c.b)), result_name(c.expected))
        << ::testing::PrintToString(c.a) << " vs " << ::testing::PrintToString(c.b);
    EXPECT_STREQ(result_name(compare(c.type, c.b, c.a)), result_name(swapped(c.expected)))
        << ::testing::PrintToString(c.b) << " vs " << ::testing::PrintToString(c.a);
  }
}

TEST_F(CompareField, CharacterTypesAreReflexiveAndAntisymmetric) {
  for (int v = 0; v < 256; ++v) st.collating.weights[v] = static_cast<uint8_t>(255 - v);
  st.collating.weights[static_cast<uint8_t>(' ')] = 0;
  const std::vector<bytes> samples = {"",    " ",    "0",    "-0",    "+0",  "A",    "a",    "AB",
                                      "ab ", "ABC",  "12.5", "12.50", "-12", "-3",   "9.99", "10",
                                      "007", "\x84", "  0",  " 10",   "\tX", "A\tB", "\xFF", "-.5"};
  for (engine::key_type_index type : {engine::kALP, engine::kALT, engine::kC, engine::kN}) {
    for (const bytes& a : samples) {
      EXPECT_EQ(compare(type, a, a), kFieldEqual) << int(type) << " " << ::testing::PrintToString(a);
      for (const bytes& b : samples) {
        EXPECT_EQ(compare(type, b, a), swapped(compare(type, a, b)))
            << int(type) << " " << ::testing::PrintToString(a) << " vs " << ::testing::PrintToString(b);
      }
    }
  }
}

// Encoders of the layout types, from the value they stand for.
bytes big_endian(uint64_t v, size_t n) {
  bytes out(n, '\0');
  for (size_t k = 0; k < n; ++k) out[n - 1 - k] = static_cast<char>(v >> (8 * k));
  return out;
}
bytes little_endian(uint64_t v, size_t n) {
  bytes out(n, '\0');
  for (size_t k = 0; k < n; ++k) out[k] = static_cast<char>(v >> (8 * k));
  return out;
}
uint64_t magnitude(int64_t v) { return v < 0 ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v); }

bytes bin_of(int64_t v) { return big_endian(static_cast<uint64_t>(v), 3); }
bytes dfp_of(int64_t v) {
  bytes out = big_endian(magnitude(v), 3);
  if (v < 0) out[0] = static_cast<char>(out[0] | 0x80);
  return out;
}
bytes br1_of(int64_t v) {
  const uint64_t m = magnitude(v);  // 7 + 16 bits
  bytes out(3, '\0');
  out[0] = static_cast<char>(((m >> 16) & 0x7F) | (v < 0 ? 0x80 : 0));
  out[2] = static_cast<char>(m >> 8);
  out[1] = static_cast<char>(m);
  return out;
}
bytes i2_of(int64_t v) { return little_endian(static_cast<uint64_t>(v), 2); }
bytes i4_of(int64_t v) { return little_endian(static_cast<uint64_t>(v), 4); }
bytes packed_of(int64_t v) {  // 5 digits and a sign in 3 bytes
  const uint64_t m = magnitude(v);
  int digits[6];
  for (int k = 4, rest = static_cast<int>(m); k >= 0; --k, rest /= 10) digits[k] = rest % 10;
  digits[5] = v < 0 ? 0xD : 0xC;
  bytes out(3, '\0');
  for (int k = 0; k < 3; ++k) out[k] = static_cast<char>(digits[2 * k] << 4 | digits[2 * k + 1]);
  return out;
}
bytes zoned_of(int64_t v) {  // 5 digits
  const uint64_t m = magnitude(v);
  bytes out(5, '\0');
  for (int k = 4, rest = static_cast<int>(m); k >= 0; --k, rest /= 10) {
    out[k] = static_cast<char>(0xF0 | rest % 10);
  }
  out[4] = static_cast<char>((out[4] & 0x0F) | (v < 0 ? 0xD0 : 0xC0));
  return out;
}
bytes text_of(int64_t v) {  // 5 digits and a sign byte
  bytes out(6, '0');
  for (int k = 4, rest = static_cast<int>(magnitude(v)); k >= 0; --k, rest /= 10) {
    out[k] = static_cast<char>('0' + rest % 10);
  }
  out[5] = v < 0 ? '-' : ' ';
  return out;
}
bytes e4_of(double v) { return little_endian(std::bit_cast<uint32_t>(static_cast<float>(v)), 4); }
bytes e8_of(double v) { return little_endian(std::bit_cast<uint64_t>(v), 8); }
// The SP / DP floating-point layout with `fraction_bits` significand bits.
bytes mbf_of(double v, int width) {
  bytes out(width, '\0');
  if (v == 0) return out;
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(v), &exponent);  // in [0.5, 1)
  const int bits = 8 * (width - 1);
  const auto m = static_cast<uint64_t>(std::ldexp(fraction, bits));
  out = little_endian(m, width - 1);
  out[width - 2] = static_cast<char>((out[width - 2] & 0x7F) | (v < 0 ? 0x80 : 0));
  out += static_cast<char>(exponent + 128);
  return out;
}
bytes sp_of(double v) { return mbf_of(v, 4); }
bytes dp_of(double v) { return mbf_of(v, 8); }
bytes br6_of(double v) {  // exponent first, then the mantissa least significant first
  bytes out(6, '\0');
  if (v == 0) return out;
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(v), &exponent);
  const auto m = static_cast<uint64_t>(std::ldexp(fraction, 40));
  out[0] = static_cast<char>(exponent + 128);
  for (int k = 1; k <= 5; ++k) out[k] = static_cast<char>(m >> (8 * (k - 1)));
  out[5] = static_cast<char>((out[5] & 0x7F) | (v < 0 ? 0x80 : 0));
  return out;
}

struct encoding {
  engine::key_type_index type;
  std::function<bytes(double)> encode;
  std::vector<double> values;
};

TEST_F(CompareField, LayoutTypesOrderAsTheValuesTheyEncode) {
  using namespace engine;
  const auto whole = [](bytes (*f)(int64_t)) { return [f](double v) { return f(static_cast<int64_t>(v)); }; };
  const std::vector<double> integers = {-70000, -65536, -300, -256, -255, -2,    -1,   0,
                                        1,      2,      255,  256,  300,  65535, 70000};
  const std::vector<double> decimals = {-99999, -12345, -1000, -999, -12,  -5,    -1,   0,
                                        1,      5,      12,    999,  1000, 12345, 99999};
  const std::vector<double> wide = {-70000, -65536, -32768, -300, -1, 0, 1, 300, 32767, 65535, 70000};
  const std::vector<double> reals = {-1e30, -1000, -300, -10, -7,  -1.5, -1, -0.75, -1e-20, 0,
                                     1e-20, 0.5,   0.75, 1,   1.5, 7,    10, 300,   1000,   1e30};
  const std::vector<double> shorts = {-32768, -300, -1, 0, 1, 255, 256, 32767};
  const std::vector<double> unsigned_shorts = {0, 1, 255, 256, 32767, 32768, 65535};
  const std::vector<double> unsigned_longs = {0, 1, 65535, 65536, 16777216, 2147483648.0, 4294967295.0};
  // clang-format off
  const std::vector<encoding> encodings = {
      {kBIN, whole(bin_of), integers},
      {kDFP, whole(dfp_of), integers},
      {kBR1, whole(br1_of), integers},
      {kP, whole(packed_of), decimals},
      {kZ, whole(zoned_of), decimals},
      {kT, whole(text_of), decimals},
      {kI, whole(i2_of), shorts},
      {kI, whole(i4_of), wide},
      {kW, [](double v) { return little_endian(static_cast<uint64_t>(v), 2); }, unsigned_shorts},
      {kW, [](double v) { return little_endian(static_cast<uint64_t>(v), 4); }, unsigned_longs},
      {kE, e4_of, reals},
      {kE, e8_of, reals},
      {kSP, sp_of, reals},
      {kDP, dp_of, reals},
      {kBR6, br6_of, reals},
  };
  // clang-format on
  for (const encoding& enc : encodings) {
    for (double x : enc.values) {
      for (double y : enc.values) {
        const uint8_t expected = x < y ? kFieldLess : x > y ? kFieldGreater : kFieldEqual;
        EXPECT_STREQ(result_name(compare(enc.type, enc.encode(x), enc.encode(y))), result_name(expected))
            << "type " << int(enc.type) << ": " << x << " vs " << y << " as "
            << ::testing::PrintToString(enc.encode(x)) << " vs " << ::testing::PrintToString(enc.encode(y));
      }
    }
  }
}

TEST_F(CompareField, EncoderSamplesMatchTheDocumentedBytes) {
  // The encoders above stand for the formats only if they reproduce the
  // known byte patterns.
  EXPECT_EQ(sp_of(1), bytes("\x00\x00\x00\x81", 4));
  EXPECT_EQ(sp_of(10), bytes("\x00\x00\x20\x84", 4));
  EXPECT_EQ(sp_of(-7), bytes("\x00\x00\xE0\x83", 4));
  EXPECT_EQ(sp_of(1000), bytes("\x00\x00\x7A\x8A", 4));
  EXPECT_EQ(sp_of(300), bytes("\x00\x00\x16\x89", 4));
  EXPECT_EQ(packed_of(-123), bytes("\x00\x12\x3D", 3));
  EXPECT_EQ(zoned_of(42), bytes("\xF0\xF0\xF0\xF4\xC2", 5));
  EXPECT_EQ(text_of(-12), "00012-");
}

// A field shorter than the bytes its type reads compares like the same
// field padded with zero bytes; a first field longer than the second's
// byte count compares like its first n bytes. Both operands lie in
// allocations of their exact length.
TEST_F(CompareField, LayoutTypesNeverReadPastEitherField) {
  using namespace engine;
  struct width_rule {
    key_type_index type;
    size_t fixed;  // bytes read whatever the length; 0: n, the second length
  };
  const width_rule rules[] = {{kBIN, 0}, {kBR6, 0}, {kBR1, 0}, {kDFP, 0}, {kE, 0},  {kP, 0},
                              {kT, 0},   {kZ, 0},   {kI, 4},   {kW, 4},   {kSP, 4}, {kDP, 8}};
  const bytes pool("\x81\x00\x7F\x2D\xFF\x0D\x10\x00\xC3\x01\x99", 11);
  for (const width_rule& rule : rules) {
    for (size_t a_length = 0; a_length <= 9; ++a_length) {
      for (size_t b_length = 0; b_length <= 9; ++b_length) {
        const bytes a = pool.substr(0, a_length);
        const bytes b = pool.substr(1, b_length);
        size_t reads = rule.fixed != 0 ? rule.fixed : b_length;
        if ((rule.type == kI || rule.type == kW) && b_length == 2) reads = 2;
        bytes a_padded = a.substr(0, std::min(a_length, reads));
        a_padded.resize(reads, '\0');
        bytes b_padded = b;
        if (rule.fixed != 0 && b_padded.size() < reads) b_padded.resize(reads, '\0');
        if (rule.fixed != 0) b_padded.resize(reads);
        EXPECT_EQ(compare(rule.type, a, b), compare(rule.type, a_padded, b_padded))
            << "type " << int(rule.type) << " lengths " << a_length << ", " << b_length;
      }
    }
  }
  // A missing delimited field against a one-byte field.
  EXPECT_EQ(compare(kBIN, "", bytes("\x01")), kFieldLess);
  EXPECT_EQ(compare(kBIN, bytes("\x01"), bytes("\x01\x00", 2)), kFieldEqual);
  EXPECT_EQ(compare(kI, bytes("\x05"), bytes("\x05\x00", 2)), kFieldEqual);
  EXPECT_EQ(compare(kI, bytes("\x05\x00\x00\x07", 4), bytes("\x05\x00", 2)), kFieldEqual);
  EXPECT_EQ(compare(kT, "12-", "12"), kFieldEqual);  // n = 2: the first field's third byte is not read
  EXPECT_EQ(compare(kSP, "", ""), kFieldEqual);
  EXPECT_EQ(compare(kDP, bytes("\x00\x00\x00\x81", 4), bytes(8, '\0')), kFieldGreater);
}

// Numbers wider than the work buffers lie outside what numeric text
// covers; they still compare consistently and stay inside the buffers.
TEST_F(CompareField, NumericTextWiderThanTheWorkBuffers) {
  const std::vector<bytes> samples = {"123456789012345678901234567890",
                                      "9",
                                      "0." + bytes(40, '1'),
                                      "-" + bytes(60, '7'),
                                      bytes(70, ' ') + "5",
                                      bytes(200, '.')};
  for (const bytes& a : samples) {
    EXPECT_EQ(compare(engine::kN, a, a), kFieldEqual) << a;
    for (const bytes& b : samples) {
      EXPECT_EQ(compare(engine::kN, b, a), swapped(compare(engine::kN, a, b))) << a << " vs " << b;
    }
  }
  EXPECT_EQ(compare(engine::kN, samples[0], samples[1]), kFieldGreater);
}

TEST_F(CompareField, UnknownKeyTypeComparesEqual) {
  EXPECT_EQ(compare(static_cast<engine::key_type_index>(16), "A", "B"), kFieldEqual);
  EXPECT_EQ(compare(static_cast<engine::key_type_index>(255), "", "B"), kFieldEqual);
}

}  // namespace

namespace {

// The integer part of N ends at CR always and at LF only with LF line
// ends: a number followed by its line end reads the same with either.
TEST_F(CompareField, NumericTextEndsAtTheLineFeedOfLfLines) {
  struct lf_case {
    bytes a, b;
    uint8_t crlf;      // a + CR LF against b + CR LF
    uint8_t lf;        // a + LF against b + LF, LF line ends
    uint8_t lf_plain;  // a + LF against b + LF, CR LF line ends (the LF counts as a place)
  };
  const lf_case cases[] = {
      {"3", "12.5", kFieldLess, kFieldLess, kFieldGreater},
      {"7", "12.5", kFieldLess, kFieldLess, kFieldGreater},
      {"12.5", "12.50", kFieldEqual, kFieldEqual, kFieldEqual},
      {"-3", "-12.5", kFieldGreater, kFieldGreater, kFieldLess},
      {"100", "99", kFieldGreater, kFieldGreater, kFieldGreater},
  };
  for (const lf_case& c : cases) {
    st.lf_line_ends = false;
    EXPECT_EQ(result_name(compare(engine::kN, c.a + "\r\n", c.b + "\r\n")), result_name(c.crlf)) << c.a;
    EXPECT_EQ(result_name(compare(engine::kN, c.a + "\n", c.b + "\n")), result_name(c.lf_plain)) << c.a;
    st.lf_line_ends = true;
    EXPECT_EQ(result_name(compare(engine::kN, c.a + "\n", c.b + "\n")), result_name(c.lf)) << c.a;
    EXPECT_EQ(result_name(compare(engine::kN, c.a + "\r\n", c.b + "\r\n")), result_name(c.crlf)) << c.a;
  }
}

}  // namespace
