// The merge's choice for comparisons that are not strict weak orders: the
// cascade must take, record by record, what the linear rule takes (the
// lowest-numbered string with a record is the candidate; every later one
// replaces it unless the candidate comes `before` it). The reference
// below applies that rule with the engine's own compare_records; the
// strings hold random records of the kinds that break transitivity.
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/bytes.h"
#include "engine/engine_state.h"
#include "engine/order/cascade_merge.h"
#include "engine/records/compare.h"
#include "engine/records/weak_order.h"
#include "tests/support/state_builder.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::read_file;
using testing_support::write_file;

// The string at index k goes to the work file ending in character k, so index 9 gives
// SORTWORK.00A. There are 30 characters, which is also the largest string count the test uses; a
// larger count needs more of them here.
const char kSuffixes[] = "123456789ABCDEFGHIJKLMNOPQRSTU";

// Puts a ten-byte prefix before each record: its length as a little-endian 16-bit number, then
// eight zero bytes. A record "AB\r\n" thus becomes 04 00, eight zeros and its four bytes. The
// length is cast to 16 bits, so a record must stay below 65536 bytes.
std::string work_file(const std::vector<std::string>& records) {
  std::string out;
  for (const std::string& r : records) {
    uint8_t prefix[10] = {};
    engine::store_le16(prefix, static_cast<uint16_t>(r.size()));
    out.append(reinterpret_cast<const char*>(prefix), 10);
    out += r;
  }
  return out;
}

// Scans all strings afresh for each record taken, because without transitivity the order of the
// comparisons decides the result. Say the heads are X, Y, Z with X before Y, Y before Z and Z
// before X: X stays against Y, then loses to Z, so Z is taken. Comparing Y with Z first would have
// ended with X.
std::vector<std::string> linear_reference(const engine::run_settings& settings,
                                          const std::vector<std::vector<std::string>>& strings) {
  std::vector<size_t> at(strings.size(), 0);
  std::vector<std::string> out;
  for (;;) {
    // Stays -1 when no string has a record left, which ends the merge; empty strings need no other
    // handling.
    int candidate = -1;
    for (size_t k = 0; k < strings.size(); ++k) {
      if (at[k] == strings[k].size()) continue;
      if (candidate >= 0) {
        const std::string& x = strings[static_cast<size_t>(candidate)][at[static_cast<size_t>(candidate)]];
        const std::string& y = strings[k][at[k]];
        if (engine::compare_records(settings, reinterpret_cast<const uint8_t*>(x.data()),
                                    static_cast<uint16_t>(x.size()),
                                    reinterpret_cast<const uint8_t*>(y.data()),
                                    static_cast<uint16_t>(y.size())) == engine::record_order::before)
          continue;
      }
      // Reached on a tie as well as when the candidate comes after, so among equal records the
      // later string wins.
      candidate = static_cast<int>(k);
    }
    if (candidate < 0) return out;
    // Moves on in the winning string alone; the other heads are compared again in the next round.
    out.push_back(strings[static_cast<size_t>(candidate)][at[static_cast<size_t>(candidate)]++]);
  }
}

// The length runs from 0 to `most`, so the result may be empty. So few different letters make ties
// and common beginnings frequent.
std::string random_letters(std::mt19937& rng, int most, char last = 'C') {
  std::uniform_int_distribution<int> size(0, most);
  std::uniform_int_distribution<int> letter('A', last);
  std::string s;
  for (int n = size(rng); n > 0; --n) s += static_cast<char>(letter(rng));
  return s;
}

// `setup` sets the file type and keys, `record` makes one record with its line end, and `name`
// becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct nontransitive_case {
  const char* name;
  std::function<void(testing_support::settings_builder&)> setup;
  std::function<std::string(std::mt19937&)> record;
};

// GoogleTest finds this by its name and argument type, and prints the case's name instead of the
// object's raw bytes.
void PrintTo(const nontransitive_case& c, std::ostream* os) { *os << c.name; }

class LinearRuleTest : public testing_support::ScratchDir,
                       public ::testing::WithParamInterface<nontransitive_case> {};

TEST_P(LinearRuleTest, TheMergeTakesWhatTheLinearRuleTakes) {
  const nontransitive_case& c = GetParam();
  // The fixed seed gives each case the same records on every run with the same library, so a
  // failure can be repeated.
  std::mt19937 rng(11);
  for (int strings_count : {2, 3, 5, 8, 17, 30}) {
    for (int round = 0; round < 4; ++round) {
      testing_support::engine_rig rig(dos::kDefaultFreeParagraphs, "", "OUT.TXT");
      ASSERT_TRUE(rig.init_ok);
      auto builder = rig.settings();
      c.setup(builder);
      // Guards the premise: a case whose comparison became a weak order would no longer test this
      // rule, and must fail here instead of passing for nothing.
      ASSERT_FALSE(engine::comparison_is_weak_order(rig.st.settings)) << c.name;
      ASSERT_TRUE(rig.allocate());
      std::vector<std::vector<std::string>> strings(static_cast<size_t>(strings_count));
      // A size of 0 leaves an empty work file, so strings without records take part in the merge
      // too.
      std::uniform_int_distribution<int> size(0, 40);
      for (int k = 0; k < strings_count; ++k) {
        for (int n = size(rng); n > 0; --n) strings[static_cast<size_t>(k)].push_back(c.record(rng));
        write_file(std::string("SORTWORK.00") + kSuffixes[k], work_file(strings[static_cast<size_t>(k)]));
      }
      ASSERT_TRUE(rig.hold_work_files(static_cast<uint16_t>(strings_count)));
      const engine::run_context run = rig.run();
      ASSERT_TRUE(engine::merge_work_files({run, rig.st.settings, rig.st.area, rig.st.input,
                                            rig.st.work_files, rig.st.output, rig.st.claim, rig.st.status},
                                           engine::merge_kind::final))
          << rig.st.status.code;
      std::string expected;
      for (const std::string& r : linear_reference(rig.st.settings, strings)) expected += r;
      // The expected output ends with one 0x1A byte, except for the TAB type, which gets none.
      const std::string trailer = rig.st.settings.file_type == engine::kTAB ? "" : "\x1A";
      ASSERT_EQ(read_file("OUT.TXT"), expected + trailer) << strings_count << " strings, round " << round;
    }
  }
}

// Text lines of up to 8 letters A to C behind a field of up to 3 letters.
std::string short_line(std::mt19937& rng) { return random_letters(rng, 8) + "\r\n"; }

// The middle field has 0 to 4 bytes of nearly any value. Comma, quote, CR and LF become 'x', since
// they would change where the field or the line ends.
std::string delimited_line(std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::string field;
  for (int n = std::uniform_int_distribution<int>(0, 4)(rng); n > 0; --n) {
    char b = static_cast<char>(byte(rng));
    if (b == ',' || b == '"' || b == '\r' || b == '\n') b = 'x';
    field += b;
  }
  return random_letters(rng, 2) + "," + field + "," + random_letters(rng, 2) + "\r\n";
}

// Up to 40 digits, so many numbers pass the 25 digits the case is about, while an empty field also
// occurs.
std::string long_numbers_line(std::mt19937& rng) {
  std::uniform_int_distribution<int> digit('0', '9');
  std::uniform_int_distribution<int> size(0, 40);
  std::string a;
  for (int n = size(rng); n > 0; --n) a += static_cast<char>(digit(rng));
  // True for 14 of the 41 possible sizes, about one line in three. The next draw gives 0 to 29
  // fives: 40 leaves 10, and 30 leaves none.
  if (size(rng) % 3 == 0)
    a += testing_support::joined(".", std::string(static_cast<size_t>(size(rng) % 30), '5'));
  return random_letters(rng, 1) + "," + a + "\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Comparisons, LinearRuleTest,
    ::testing::Values(
        nontransitive_case{
            "CharacterKeyOfATabFileOnShortLines",
            [](testing_support::settings_builder& b) { b.type(engine::kTAB).key(5, 4, engine::kC); },
            short_line},
        nontransitive_case{"CharacterKeysOfATabFileBothWays",
                           [](testing_support::settings_builder& b) {
                             b.type(engine::kTAB).key(3, 2, engine::kC, true).key(1, 6, engine::kC);
                           },
                           short_line},
        nontransitive_case{
            "WordKeyOnDelimitedFieldsOfEveryLength",
            [](testing_support::settings_builder& b) { b.key(2, 0, engine::kW, true).key(1, 2, engine::kC); },
            delimited_line},
        nontransitive_case{"BinaryAndZonedKeysOnDelimitedFields",
                           [](testing_support::settings_builder& b) {
                             // The first two keys read the same field under different types; the
                             // third turns to the letters behind it.
                             b.key(2, 0, engine::kBIN).key(2, 0, engine::kZ, true).key(3, 0, engine::kC);
                           },
                           delimited_line},
        nontransitive_case{"TextSignKeyClippedAtTheEndOfShortLines",
                           [](testing_support::settings_builder& b) { b.key(3, 4, engine::kT); }, short_line},
        nontransitive_case{
            "NumericKeyOnDelimitedFieldsOfMoreThan25Digits",
            [](testing_support::settings_builder& b) { b.key(2, 0, engine::kN, true).key(1, 1, engine::kC); },
            long_numbers_line}),
    [](const ::testing::TestParamInfo<nontransitive_case>& p) { return std::string(p.param.name); });

}  // namespace
