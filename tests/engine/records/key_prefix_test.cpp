// Normalised key prefixes against the comparison they stand in for: for
// random records with the edge values of every key type (signs, zeros,
// blanks, overlong numeric text, NaN-like and zero-exponent floats), the
// whole encoding orders two records exactly as compare_records does, and
// the 24-byte prefix never contradicts it.
#include "engine/records/key_prefix.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/records/compare.h"

namespace {

using engine::record_order;

// Random records are built from edge bytes and numeric text, encoded through a key_prefix_plan,
// and each pair's order is held against compare_records. The two random tests fill the fixture's
// settings and pass their records to expect_consistent, which does the comparing; the last test
// covers key tables and records that the plan must turn down. File type, keys and collating
// weights have to be in the settings before a plan is built from them. The generators have fixed
// seeds, so a failure repeats with the same standard library. These names are indexed by
// key_type_index and must keep its order.
const char* const kTypeNames[] = {"ALP", "ALT", "BIN", "BR6", "BR1", "C", "DP", "DFP",
                                  "E",   "I",   "N",   "P",   "SP",  "T", "W",  "Z"};

// A byte that is often an edge value of some encoding.
uint8_t edge_byte(std::mt19937& rng) {
  static const uint8_t kBytes[] = {0x00, 0x01, 0x7F, 0x80, 0x81, 0xFF, 0xFE, '-',  ' ',  '+',  '.',  '/',
                                   '0',  '1',  '5',  '9',  'a',  'B',  'z',  0x0C, 0x0D, 0x0A, 0xC0, 0xD0};
  // The distribution includes both bounds, hence the minus 1; sizeof serves as the element count
  // because an element is one byte.
  return kBytes[std::uniform_int_distribution<size_t>(0, sizeof kBytes - 1)(rng)];
}

// Numeric text: blanks, a sign, digits and points, sometimes a line end.
std::string numeric_text(std::mt19937& rng, size_t n) {
  std::string s;
  const int blanks = std::uniform_int_distribution<int>(0, 2)(rng);
  for (int i = 0; i < blanks; ++i) s += ' ';
  // Values 2 and 3 add nothing, so about half of the texts carry no sign.
  const int sign = std::uniform_int_distribution<int>(0, 3)(rng);
  if (sign == 0) s += '-';
  if (sign == 1) s += '+';
  while (s.size() < n) {
    // 14 and 15 fall through to '0', which makes zero three times as likely as another digit and
    // gives more leading zeros and equal values.
    const int r = std::uniform_int_distribution<int>(0, 15)(rng);
    s += r < 10    ? static_cast<char>('0' + r)
         : r == 10 ? '.'
         : r == 11 ? ' '
         : r == 12 ? '\r'
         : r == 13 ? '\n'
                   : '0';
  }
  // Blanks and sign may already exceed n: with n = 1, "  -" is cut to one blank. The result has
  // exactly n characters, which the caller relies on when it overwrites a field in place.
  return s.substr(0, n);
}

// Puts a record_order on the -1, 0, 1 scale that the memcmp and prefix results are checked on.
int sign_of(record_order r) { return r == record_order::before ? -1 : r == record_order::after ? 1 : 0; }

class KeyPrefixTest : public ::testing::Test {
 protected:
  // The weights are deliberately neither unique nor in byte order: 5 gets 0, 6 gets 7, 7 gets 1,
  // and 1 and 8 both get 2. An encoding that used the raw byte in place of its weight would
  // therefore show up. The tests call this again whenever they replace the settings.
  void SetUp() override {
    for (int b = 0; b < 256; ++b)
      settings.collating.weights[b] = static_cast<uint8_t>(b % 5 == 0 ? 0 : 1 + b % 7);
  }

  // Compares every pair of the records both ways: the whole encoding as
  // compare_records, the prefix words wherever they differ.
  void expect_consistent(const std::vector<std::string>& records, const std::string& what) {
    const engine::key_prefix_plan plan(settings);
    ASSERT_TRUE(plan.usable()) << what;
    const size_t size = plan.size();
    // The extra byte keeps data() on real storage whatever the size; the memcmp below reads only
    // size bytes.
    std::vector<std::vector<uint8_t>> whole(records.size(), std::vector<uint8_t>(size + 1));
    std::vector<std::vector<uint64_t>> words(records.size(), std::vector<uint64_t>(3));
    for (size_t i = 0; i < records.size(); ++i) {
      const auto* r = reinterpret_cast<const uint8_t*>(records[i].data());
      const auto n = static_cast<uint16_t>(records[i].size());
      // Both encodings must succeed, so callers have to supply records that hold each positioned
      // key in full.
      ASSERT_TRUE(plan.encode_bytes(r, n, whole[i].data(), size)) << what;
      ASSERT_TRUE(plan.encode(r, n, words[i].data(), 3)) << what;
    }
    // Runs over ordered pairs including i == j, so a record must equal itself and swapping two
    // records must reverse the result.
    for (size_t i = 0; i < records.size(); ++i)
      for (size_t j = 0; j < records.size(); ++j) {
        const auto* a = reinterpret_cast<const uint8_t*>(records[i].data());
        const auto* b = reinterpret_cast<const uint8_t*>(records[j].data());
        const int expected =
            sign_of(engine::compare_records(settings, a, static_cast<uint16_t>(records[i].size()), b,
                                            static_cast<uint16_t>(records[j].size())));
        const int m = std::memcmp(whole[i].data(), whole[j].data(), size);
        // memcmp promises only the sign of its result, so it is reduced to -1, 0 or 1 before the
        // comparison.
        ASSERT_EQ((m > 0) - (m < 0), expected) << what << ": records " << i << " and " << j;
        const int w = engine::compare_prefix_words(words[i].data(), words[j].data(), 3);
        // Differing words must already give the final order. Equal words prove nothing by
        // themselves, since a difference may lie behind the 24 bytes; only a complete plan makes
        // them mean equal records.
        if (w != 0) {
          ASSERT_EQ(w, expected) << what << ": prefix of records " << i << " and " << j;
        } else if (plan.complete(3)) {
          ASSERT_EQ(expected, 0) << what << ": complete prefix of records " << i << " and " << j;
        }
      }
  }

  engine::run_settings settings;
};

TEST_F(KeyPrefixTest, EveryKeyTypeOrdersAsItsComparison) {
  std::mt19937 rng(2026);
  for (int type = 0; type < engine::kKeyTypeCount; ++type) {
    for (int round = 0; round < 12; ++round) {
      const auto t = static_cast<engine::key_type_index>(type);
      const bool text = t == engine::kN || t == engine::kT;
      uint16_t length = static_cast<uint16_t>(std::uniform_int_distribution<int>(1, text ? 30 : 10)(rng));
      if (round == 0) length = t == engine::kI || t == engine::kW ? 2 : 1;
      const uint16_t position = static_cast<uint16_t>(std::uniform_int_distribution<int>(1, 4)(rng));
      // At least position - 1 + length bytes, so the field always lies whole inside the record:
      // position 3 with length 4 needs 6. The 0 to 9 further bytes must not affect the order.
      const size_t record_length = position - 1u + length + std::uniform_int_distribution<size_t>(0, 9)(rng);
      // A fresh object also drops the collating weights, so SetUp has to follow.
      settings = engine::run_settings{};
      SetUp();
      settings.file_type = engine::kFIX;
      settings.lf_line_ends = round % 2 == 1;
      // Descending in rounds 2, 5, 8 and 11. With line ends alternating every round, six rounds
      // meet each combination of the two.
      settings.keys.at(0) = {position, length, t, round % 3 == 2};
      ASSERT_TRUE(settings.keys.set_count(1));
      std::vector<std::string> records;
      for (int r = 0; r < 60; ++r) {
        std::string rec;
        for (size_t k = 0; k < record_length; ++k) rec += static_cast<char>(edge_byte(rng));
        // Two of three records get plausible numbers; the third keeps raw edge bytes, so malformed
        // text is compared as well.
        if (text && r % 3 != 0) rec.replace(position - 1u, length, numeric_text(rng, length));
        records.push_back(rec);
        if (r % 5 == 0) records.push_back(rec);  // equal records
      }
      expect_consistent(records, std::string(kTypeNames[type]) + " (" + std::to_string(position) + "," +
                                     std::to_string(length) + ")" + (round % 3 == 2 ? " D" : " A"));
    }
  }
}

TEST_F(KeyPrefixTest, SeveralKeysBehindALengthPrefix) {
  std::mt19937 rng(77);
  for (int round = 0; round < 40; ++round) {
    settings = engine::run_settings{};
    SetUp();
    settings.file_type = round % 2 == 0 ? engine::kFIX : engine::kMS;  // MS: positions behind 2 bytes
    const int keys = std::uniform_int_distribution<int>(1, 4)(rng);
    std::string what = round % 2 == 0 ? "FIX" : "MS";
    for (int k = 0; k < keys; ++k) {
      const auto t = static_cast<engine::key_type_index>(std::uniform_int_distribution<int>(0, 15)(rng));
      const auto length = static_cast<uint16_t>(std::uniform_int_distribution<int>(1, 9)(rng));
      const auto position = static_cast<uint16_t>(std::uniform_int_distribution<int>(1, 12)(rng));
      settings.keys.at(static_cast<size_t>(k)) = {position, length, t,
                                                  std::uniform_int_distribution<int>(0, 1)(rng) == 1};
      what += std::string(" ") + kTypeNames[t] + "(" + std::to_string(position) + "," +
              std::to_string(length) + ")";
    }
    ASSERT_TRUE(settings.keys.set_count(static_cast<uint16_t>(keys)));
    std::vector<std::string> records;
    for (int r = 0; r < 50; ++r) {
      std::string rec;
      // 24 bytes are enough for the farthest key: position 12 with length 9 ends at byte 20, or 22
      // behind the MS prefix. About two thirds of the bytes depend on their place alone and so
      // agree between records, which makes early keys tie and lets later ones decide.
      for (int b = 0; b < 24; ++b)
        rec += static_cast<char>(std::uniform_int_distribution<int>(0, 2)(rng) == 0 ? edge_byte(rng)
                                                                                    : '0' + b % 3);
      records.push_back(rec);
    }
    expect_consistent(records, what);
  }
}

TEST_F(KeyPrefixTest, WhatHasNoPrefix) {
  settings.file_type = engine::kTXT;
  // Length 0 makes this a delimited field. As the first key it leaves nothing to encode, so the
  // plan is unusable.
  settings.keys.at(0) = {2, 0, engine::kC, false};  // #2
  ASSERT_TRUE(settings.keys.set_count(1));
  EXPECT_FALSE(engine::key_prefix_plan(settings).usable());
  // With a positioned key in front, the plan can encode that much and stays usable.
  settings.keys.at(0) = {1, 4, engine::kN, false};
  settings.keys.at(1) = {3, 0, engine::kN, false};
  ASSERT_TRUE(settings.keys.set_count(2));
  const engine::key_prefix_plan plan(settings);
  EXPECT_TRUE(plan.usable());
  EXPECT_FALSE(plan.complete(3));  // the #n key is left to compare_records
  uint64_t words[3];
  const uint8_t short_record[] = {'1', '2'};
  // The key wants 4 bytes and the record has 2. encode reports this by returning false, so a
  // caller must check the result before using the words.
  EXPECT_FALSE(plan.encode(short_record, 2, words, 3));  // the field is not whole
  settings.file_type = engine::kTAB;
  EXPECT_FALSE(engine::key_prefix_plan(settings).usable());  // positions by columns
}

}  // namespace
