#include "engine/order/merge_order.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace {

using engine::merge_place;
using engine::record_order;

record_order keys_of(int x, int y) {
  return x < y ? record_order::before : (x > y ? record_order::after : record_order::equal);
}

TEST(MergeOrder, KeysThenTheLaterRunThenTheLowerRank) {
  struct row {
    record_order keys;
    merge_place a;
    merge_place b;
    bool a_first;
  };
  const row rows[] = {
      {record_order::before, {0, 5}, {3, 0}, true},  // the keys decide over the runs
      {record_order::after, {3, 0}, {0, 5}, false},
      {record_order::equal, {3, 9}, {0, 0}, true},  // equal keys: the later run first
      {record_order::equal, {0, 0}, {3, 9}, false},
      {record_order::equal, {2, 1}, {2, 4}, true},  // the same run: its own order
      {record_order::equal, {2, 4}, {2, 1}, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "run " << r.a.run << " rank " << r.a.rank << " against run " << r.b.run
                                    << " rank " << r.b.rank);
    EXPECT_EQ(engine::merges_first(r.keys, r.a, r.b), r.a_first);
  }
}

// Records of a few runs with many equal keys: the order is total (of two
// places exactly one comes first), sorting by it gives keys ascending,
// then runs descending, then ranks ascending, and the cascade's form (the
// keys compared the other way round, then reversed) decides alike.
TEST(MergeOrder, IsATotalOrderThatTheReversedComparisonKeeps) {
  struct record {
    int key;
    merge_place place;
  };
  std::vector<record> records;
  for (uint32_t run = 0; run < 3; ++run)
    for (uint32_t rank = 0; rank < 4; ++rank)
      records.push_back({static_cast<int>((run + rank) % 2), {run, rank}});
  for (const record& x : records)
    for (const record& y : records) {
      if (x.place.run == y.place.run && x.place.rank == y.place.rank) continue;
      const bool x_first = engine::merges_first(keys_of(x.key, y.key), x.place, y.place);
      EXPECT_NE(x_first, engine::merges_first(keys_of(y.key, x.key), y.place, x.place));
      if (x.place.run != y.place.run) {
        EXPECT_EQ(x_first,
                  engine::merges_first(engine::reversed(keys_of(y.key, x.key)), x.place.run, y.place.run));
      }
    }
  std::sort(records.begin(), records.end(), [](const record& x, const record& y) {
    return engine::merges_first(keys_of(x.key, y.key), x.place, y.place);
  });
  for (size_t k = 1; k < records.size(); ++k) {
    const record& p = records[k - 1];
    const record& q = records[k];
    ASSERT_LE(p.key, q.key);
    if (p.key == q.key) {
      ASSERT_GE(p.place.run, q.place.run);
      if (p.place.run == q.place.run) {
        ASSERT_LT(p.place.rank, q.place.rank);
      }
    }
  }
}

}  // namespace
