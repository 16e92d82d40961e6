// The merge of sorted runs by the loser tree: records come out in the
// merge order (keys, then the later run, then the place in the run)
// whatever the key heads say: equal heads across runs, heads that do not
// hold the whole key, records too short to have a head, descending and
// decoded keys, empty runs and runs used up early.
#include "engine/order/loser_tree.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/settings.h"
#include "engine/order/kept_run.h"
#include "engine/order/merge_order.h"
#include "engine/records/compare.h"

namespace {

// A record of run `run` at `rank`, its bytes as compare_records takes them.
struct tagged {
  uint32_t run;
  uint32_t rank;
  std::string bytes;
};

struct tree_case {
  const char* name;
  std::vector<engine::key_entry> keys;
  size_t shortest, longest;  // record lengths
  std::string alphabet;      // of the bytes behind the fixed part
  size_t fixed;              // leading bytes that are 'a' in every record
};

const std::vector<tree_case>& cases() {
  static const std::vector<tree_case> all = {
      {"short key, equal heads across runs", {{1, 2, engine::kC, false}}, 20, 20, "abc", 0},
      // Few values in each of the head's three words: ties in the first
      // words, decided by the later ones.
      {"key across the head's three words", {{1, 24, engine::kC, false}}, 24, 24, "ab", 0},
      {"several keys, one descending", {{3, 2, engine::kC, true}, {1, 1, engine::kC, false}}, 8, 8, "xyz", 0},
      // The head holds the first 24 bytes: equal heads, the records decide.
      {"key longer than the head", {{1, 30, engine::kC, false}}, 40, 40, "ab", 26},
      {"numeric key", {{1, 6, engine::kN, false}}, 10, 10, " -.0123", 0},
      {"binary key, descending", {{2, 2, engine::kBIN, true}}, 6, 6, std::string("\x00\x7F\x80\xFF", 4), 0},
      // Records of 2 to 12 bytes: those shorter than 8 hold no head.
      {"records too short for the key", {{5, 4, engine::kC, false}}, 2, 12, "ab", 0},
  };
  return all;
}

engine::run_settings settings_for(const tree_case& c) {
  engine::run_settings s;
  s.file_type = engine::kTXT;
  for (size_t k = 0; k < c.keys.size(); ++k) s.keys.at(k) = c.keys[k];
  s.keys.set_count(static_cast<uint16_t>(c.keys.size()));
  return s;
}

// `runs` runs of random lengths (every seventh one empty), each sorted by
// the keys with ties in the order made, in the form of `prefix`.
std::vector<std::vector<tagged>> make_runs(const tree_case& c, const engine::run_settings& settings,
                                           const engine::key_plan& plan, size_t runs, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::vector<tagged>> out(runs);
  for (size_t r = 0; r < runs; ++r) {
    const size_t n = r % 7 == 3 ? 0 : rng() % 300;
    for (size_t i = 0; i < n; ++i) {
      const size_t length = c.shortest + rng() % (c.longest - c.shortest + 1);
      std::string b(length, 'a');
      for (size_t j = c.fixed; j < length; ++j) b[j] = c.alphabet[rng() % c.alphabet.size()];
      out[r].push_back({static_cast<uint32_t>(r), 0, b});
    }
    std::stable_sort(out[r].begin(), out[r].end(), [&](const tagged& x, const tagged& y) {
      return engine::compare_prepared(settings, plan, reinterpret_cast<const uint8_t*>(x.bytes.data()),
                                      static_cast<uint16_t>(x.bytes.size()),
                                      reinterpret_cast<const uint8_t*>(y.bytes.data()),
                                      static_cast<uint16_t>(y.bytes.size())) == engine::record_order::before;
    });
    for (size_t i = 0; i < out[r].size(); ++i) out[r][i].rank = static_cast<uint32_t>(i);
  }
  return out;
}

std::string laid_down(const std::vector<tagged>& run, uint16_t prefix) {
  std::string bytes;
  for (const tagged& t : run) {
    std::string p(prefix, '\0');
    p[0] = static_cast<char>(t.bytes.size() & 0xFF);
    p[1] = static_cast<char>(t.bytes.size() >> 8);
    bytes += p + t.bytes;
  }
  return bytes;
}

TEST(LoserTree, MergesInTheMergeOrderWhateverTheHeadsSay) {
  for (const tree_case& c : cases()) {
    const engine::run_settings settings = settings_for(c);
    const engine::key_plan plan(settings);
    for (const size_t runs : {size_t{1}, size_t{2}, size_t{5}, size_t{64}, size_t{100}}) {
      for (const uint16_t prefix : {engine::kWorkRecordPrefix, engine::kShortRecordPrefix}) {
        const std::string label =
            std::string(c.name) + ", " + std::to_string(runs) + " runs, prefix " + std::to_string(prefix);
        const auto made = make_runs(c, settings, plan, runs, static_cast<unsigned>(runs * 31 + prefix));
        // The reference: every record sorted by the merge order itself.
        std::vector<tagged> expected;
        for (const auto& run : made) expected.insert(expected.end(), run.begin(), run.end());
        std::sort(expected.begin(), expected.end(), [&](const tagged& x, const tagged& y) {
          const engine::record_order keys = engine::compare_prepared(
              settings, plan, reinterpret_cast<const uint8_t*>(x.bytes.data()),
              static_cast<uint16_t>(x.bytes.size()), reinterpret_cast<const uint8_t*>(y.bytes.data()),
              static_cast<uint16_t>(y.bytes.size()));
          return engine::merges_first(keys, engine::merge_place{x.run, x.rank},
                                      engine::merge_place{y.run, y.rank});
        });
        std::vector<std::string> bytes;
        for (const auto& run : made) bytes.push_back(laid_down(run, prefix));
        std::vector<engine::run_source> sources;
        for (const std::string& b : bytes) {
          const auto* at = reinterpret_cast<const uint8_t*>(b.data());
          sources.emplace_back(at, at + b.size(), prefix);
        }
        std::vector<size_t> next(runs, 0);  // the rank each run is at
        size_t taken = 0;
        // Stops at the first record out of place (or one too many).
        const auto take = [&](const uint8_t* record, size_t source) {
          if (taken == expected.size()) return false;
          const tagged& e = expected[taken];
          const std::string got(reinterpret_cast<const char*>(record) + prefix,
                                engine::record_size(record, prefix) - prefix);
          if (source != e.run || next[source] != e.rank || got != e.bytes) return false;
          ++next[source];
          ++taken;
          return true;
        };
        ASSERT_TRUE(engine::merge_runs(settings, plan, sources, take))
            << label << ": record " << taken << " is out of place";
        EXPECT_EQ(taken, expected.size()) << label;
      }
    }
  }
}

}  // namespace
