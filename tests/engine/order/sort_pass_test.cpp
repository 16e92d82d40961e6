// The in-memory sort on a hand-built pass: records placed in the first
// record chunk, one descriptor each, keys in the key table.
#include "engine/order/sort_pass.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/descriptor.h"
#include "engine/core/sort_area.h"
#include "engine/engine_state.h"
#include "engine/records/compare.h"
#include "engine/run_control.h"
#include "platform/faulty_dos.h"
#include "tests/support/state_builder.h"
#include "tests/support/test_support.h"

namespace {

using engine::engine_state;

class SortPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig_.init_ok);
    rig_.settings().mark(engine::kStmtSort);
    ASSERT_TRUE(rig_.allocate());
    ASSERT_GE(st_.area.descriptor_capacity, 4095 * engine::kDescriptorSize);
  }

  void key(uint16_t position, uint16_t length, engine::key_type_index type = engine::kC,
           bool descending = false) {
    rig_.settings().key(position, length, type, descending);
  }
  void sort() { rig_.sort(); }

  // Lays the records out in the first chunk; descriptor i gets rrn i + 1,
  // rba = offset of the record, and spare byte 15 = i mod 256.
  void load(const std::vector<std::string>& records) {
    uint16_t offset = 0;
    for (size_t i = 0; i < records.size(); ++i) {
      const std::string& r = records[i];
      ASSERT_LE(offset + r.size(), st_.area.chunks[0].bytes());
      std::memcpy(st_.area.chunk_start(0) + offset, r.data(), r.size());
      uint8_t* d = engine::descriptor_at(st_.area, static_cast<uint16_t>(i));
      engine::write_descriptor(d, offset, st_.area.chunks[0].segment, static_cast<uint16_t>(r.size()),
                               static_cast<uint32_t>(i + 1), 1000u + offset);
      d[15] = static_cast<uint8_t>(i);
      offset = static_cast<uint16_t>(offset + r.size());
    }
    st_.pass.descriptors_used = static_cast<uint16_t>(records.size() * engine::kDescriptorSize);
  }

  std::vector<std::string> order() const {
    std::vector<std::string> out;
    for (uint16_t i = 0; i < st_.pass.count(); ++i) {
      const uint8_t* d = engine::descriptor_at(st_.area, i);
      out.emplace_back(reinterpret_cast<const char*>(engine::d_record(st_.area, d)), engine::d_length(d));
    }
    return out;
  }

  testing_support::engine_rig rig_;
  engine_state& st_ = rig_.st;
};

// Fixed-width records: a key of `width` characters from a small alphabet
// (many ties), then a unique serial number.
std::vector<std::string> random_records(size_t n, unsigned seed, int width, int alphabet) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> letter(0, alphabet - 1);
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) {
    std::string r;
    for (int c = 0; c < width; ++c) r.push_back(static_cast<char>('A' + letter(rng)));
    char serial[24];
    std::snprintf(serial, sizeof serial, "%05zu", i);
    out.push_back(r + serial);
  }
  return out;
}

std::vector<std::string> keys_of(const std::vector<std::string>& records, size_t width) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.substr(0, width));
  return out;
}

TEST_F(SortPassTest, EmptyAndSingleRecordPassesStayUnchanged) {
  key(1, 1);
  load({});
  sort();
  EXPECT_EQ(st_.pass.descriptors_used, 0);

  load({"Z1"});
  sort();
  EXPECT_EQ(order(), std::vector<std::string>{"Z1"});
  EXPECT_EQ(st_.pass.descriptors_used, engine::kDescriptorSize);
}

TEST_F(SortPassTest, SmallPassesAreSortedByTheInsertionPass) {
  key(1, 1);
  const std::vector<std::vector<std::string>> cases = {
      {"B", "A"}, {"C", "A", "B"}, {"D", "C", "B", "A"}, {"E", "A", "D", "B", "C"}, {"B", "A", "B", "A", "C"},
  };
  for (const auto& records : cases) {
    load(records);
    sort();
    std::vector<std::string> expected = records;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(order(), expected);
  }
}

TEST_F(SortPassTest, EqualKeysKeepInputOrderInSmallPasses) {
  // The insertion pass only ever exchanges neighbours that are strictly out
  // of order, so equal records keep their order.
  key(1, 1);
  load({"B1", "A1", "B2", "A2", "B3"});
  sort();
  EXPECT_EQ(order(), (std::vector<std::string>{"A1", "A2", "B1", "B2", "B3"}));
}

TEST_F(SortPassTest, AllEqualKeysAreLeftInInputOrder) {
  key(1, 1);
  for (size_t n : {6u, 7u, 50u, 4095u}) {
    std::vector<std::string> records;
    for (size_t i = 0; i < n; ++i) records.push_back(testing_support::joined("K", i));
    load(records);
    sort();
    EXPECT_EQ(order(), records) << n << " records";
  }
}

TEST_F(SortPassTest, EqualKeysPassingAPivotFollowTheAlgorithm) {
  // Seven records keyed on their first byte. The first partition puts the
  // middle A3 at the front (exchanged with B1), the second one moves B1
  // (pivot of 1..6) to the end past B2; the insertion pass then only moves
  // B2 past A4. A stable sort would give A1 A2 A3 A4 A5 B1 B2.
  key(1, 1);
  load({"B1", "A1", "A2", "A3", "B2", "A4", "A5"});
  sort();
  EXPECT_EQ(order(), (std::vector<std::string>{"A3", "A1", "A2", "A5", "A4", "B2", "B1"}));
}

TEST_F(SortPassTest, OrderedReversedAndRandomPassesComeOutSorted) {
  key(1, 3);
  for (size_t n : {6u, 7u, 13u, 100u, 1000u, 4095u}) {
    // Sorted and reversed input with some ties, and random input with many.
    std::vector<std::string> ordered = random_records(n, 7, 3, 26);
    std::sort(ordered.begin(), ordered.end());
    std::vector<std::string> reversed(ordered.rbegin(), ordered.rend());
    std::vector<std::string> shuffled = random_records(n, static_cast<unsigned>(n) + 1, 3, 4);

    for (const auto* records : {&ordered, &reversed, &shuffled}) {
      load(*records);
      sort();
      std::vector<std::string> got = order();
      std::vector<std::string> expected = *records;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(keys_of(got, 3), keys_of(expected, 3)) << n << " records";
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, expected) << n << " records: not the same records";
    }
  }
}

TEST_F(SortPassTest, AlreadyOrderedDistinctPassIsUnchanged) {
  key(1, 5);
  std::vector<std::string> records;
  for (int i = 0; i < 4095; ++i) {
    char r[24];
    std::snprintf(r, sizeof r, "%05d", i);
    records.emplace_back(r);
  }
  load(records);
  sort();
  EXPECT_EQ(order(), records);
}

TEST_F(SortPassTest, DescendingKeyWithTiesBrokenByTheNextKey) {
  // First key descending on bytes 1..2, second key ascending on byte 3.
  key(1, 2, engine::kC, true);
  key(3, 1);
  std::vector<std::string> records = random_records(500, 11, 3, 3);
  load(records);
  sort();
  std::vector<std::string> expected = records;
  std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    if (a.compare(0, 2, b, 0, 2) != 0) return a.compare(0, 2, b, 0, 2) > 0;
    return a[2] < b[2];
  });
  EXPECT_EQ(keys_of(order(), 3), keys_of(expected, 3));
}

// The sort's algorithm on a list of records with compare_records alone:
// the exchanges the sort must make whatever shortcut it takes.
std::vector<std::string> reference_sort(const engine::run_settings& settings, std::vector<std::string> r) {
  const auto cmp = [&](size_t a, size_t b) {
    return engine::compare_records(
        settings, reinterpret_cast<const uint8_t*>(r[a].data()), static_cast<uint16_t>(r[a].size()),
        reinterpret_cast<const uint8_t*>(r[b].data()), static_cast<uint16_t>(r[b].size()));
  };
  const int n = static_cast<int>(r.size());
  if (n > 5) {
    std::vector<std::pair<int, int>> stack = {{-1, -1}};
    int low = 0;
    int high = n - 1;
    for (;;) {
      int p = (low + high) / 2;
      int i = low;
      int j = high;
      while (i < j) {
        while (p < j && cmp(static_cast<size_t>(p), static_cast<size_t>(j)) != engine::record_order::after)
          --j;
        if (p < j) {
          std::swap(r[static_cast<size_t>(p)], r[static_cast<size_t>(j)]);
          p = j;
        }
        while (p > i && cmp(static_cast<size_t>(p), static_cast<size_t>(i)) != engine::record_order::before)
          ++i;
        if (p > i) {
          std::swap(r[static_cast<size_t>(p)], r[static_cast<size_t>(i)]);
          p = i;
        }
      }
      const int left = p - low;
      const int right = high - p;
      if (left > 5 && right > 5) {
        if (left > right) {
          stack.push_back({low, p - 1});
          low = p + 1;
        } else {
          stack.push_back({p + 1, high});
          high = p - 1;
        }
      } else if (right > 5) {
        low = p + 1;
      } else if (left > 5) {
        high = p - 1;
      } else {
        const auto [l, h] = stack.back();
        stack.pop_back();
        if (l < 0) break;
        low = l;
        high = h;
      }
    }
  }
  for (int k = 0; k + 1 < n; ++k)
    for (int m = k;
         m >= 0 && cmp(static_cast<size_t>(m), static_cast<size_t>(m) + 1) == engine::record_order::after;
         --m)
      std::swap(r[static_cast<size_t>(m)], r[static_cast<size_t>(m) + 1]);
  return r;
}

// With key prefixes in play, every key type and direction still gives the
// exchanges of the plain comparison: the same records in the same order,
// ties included.
TEST_F(SortPassTest, KeyPrefixesMakeTheExchangesOfThePlainComparison) {
  static const uint8_t kBytes[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, '-', ' ', '+',
                                   '.',  '0',  '5',  '9',  'a',  'B', 0x0D};
  std::mt19937 rng(4095);
  for (int round = 0; round < 48; ++round) {
    rig_.st.settings.keys.set_count(0);
    const int keys = 1 + round % 3;
    const bool full_chunk = round % 4 == 0;  // 4,095 records of 16 bytes
    const int record_bytes = full_chunk ? 11 : 40;
    for (int k = 0; k < keys; ++k) {
      const auto t = static_cast<engine::key_type_index>((round * 7 + k * 5) % engine::kKeyTypeCount);
      // Long keys overflow the 24-byte prefix, so that equal prefixes need the comparison.
      const int longest = full_chunk ? 7 : 30;
      const auto length = static_cast<uint16_t>(std::uniform_int_distribution<int>(1, longest)(rng));
      key(static_cast<uint16_t>(std::uniform_int_distribution<int>(1, 4)(rng)), length, t,
          (round + k) % 2 == 1);
    }
    if (round % 5 == 1) key(2, 0, engine::kC);  // a #n key behind them has no prefix
    for (int b = 0; b < 256; ++b)
      rig_.st.settings.collating.weights[b] = static_cast<uint8_t>(b % 4 == 0 ? 0 : b % 9 + 1);
    std::vector<std::string> records;
    const size_t n = full_chunk ? 4095 : std::uniform_int_distribution<size_t>(2, 600)(rng);
    for (size_t i = 0; i < n; ++i) {
      std::string r;
      for (int b = 0; b < record_bytes; ++b)
        r += static_cast<char>(kBytes[std::uniform_int_distribution<size_t>(0, 5)(rng) == 0
                                          ? std::uniform_int_distribution<size_t>(0, sizeof kBytes - 1)(rng)
                                          : b % 3]);
      char serial[24];
      std::snprintf(serial, sizeof serial, "%05zu", i);  // behind every key: which record it is
      records.push_back(r + serial);
    }
    load(records);  // 4,095 records of 16 bytes fill the first chunk
    ASSERT_EQ(st_.pass.count(), n);
    sort();
    EXPECT_EQ(order(), reference_sort(rig_.st.settings, records)) << "round " << round;
  }
}

// Which descriptor bytes travel with their record: 6 (address, length),
// 10 with uses_rrn, 14 with uses_rba; bytes 14 and 15 stay with the slot.
struct width_case {
  const char* name;
  uint8_t uses_rrn;
  uint8_t uses_rba;
  bool rrn_travels;
  bool rba_travels;
};

class SortPassWidth : public SortPassTest, public ::testing::WithParamInterface<width_case> {};

TEST_P(SortPassWidth, RecordNumbersTravelOnlyWhenNeeded) {
  const width_case& c = GetParam();
  st_.settings.uses_rrn = c.uses_rrn;
  st_.settings.uses_rba = c.uses_rba;
  key(1, 2);
  const std::vector<std::string> records = random_records(300, 5, 2, 5);
  load(records);
  // Where each record started: its rrn and rba as loaded.
  std::vector<uint32_t> rrn_of(300), rba_of(300), slot_rrn(300), slot_rba(300);
  for (uint16_t i = 0; i < 300; ++i) {
    const uint8_t* d = engine::descriptor_at(st_.area, i);
    slot_rrn[i] = engine::d_rrn(d);
    slot_rba[i] = engine::d_rba(d);
  }
  sort();
  bool moved = false;
  for (uint16_t i = 0; i < 300; ++i) {
    const uint8_t* d = engine::descriptor_at(st_.area, i);
    const std::string r(reinterpret_cast<const char*>(engine::d_record(st_.area, d)), engine::d_length(d));
    const size_t from = static_cast<size_t>(std::stoi(r.substr(2)));  // serial = input slot
    moved = moved || from != i;
    EXPECT_EQ(engine::d_rrn(d), c.rrn_travels ? slot_rrn[from] : slot_rrn[i]) << "slot " << i;
    EXPECT_EQ(engine::d_rba(d), c.rba_travels ? slot_rba[from] : slot_rba[i]) << "slot " << i;
    EXPECT_EQ(d[14], 1) << "slot " << i;
    EXPECT_EQ(d[15], static_cast<uint8_t>(i)) << "slot " << i;
  }
  EXPECT_TRUE(moved);
}

INSTANTIATE_TEST_SUITE_P(Widths, SortPassWidth,
                         ::testing::Values(width_case{"address_only", 0, 0, false, false},
                                           width_case{"with_rrn", 1, 0, true, false},
                                           width_case{"with_rba", 0, 1, true, true},
                                           width_case{"with_both", 1, 1, true, true}),
                         [](const ::testing::TestParamInfo<width_case>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
