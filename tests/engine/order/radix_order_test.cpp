// Parts of the final merge sorted by their key heads: the very order of
// the merge of the same slices (ties by later run, then rank), for keys
// whose heads hold them whole; nothing at all where a head does not, so
// that the part is merged as before. Whole runs against the cascade of
// work files on 1, 2 and 4 threads, where the parts are sorted by their
// heads and where they cannot be.
#include "engine/order/radix_order.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/run_options.h"
#include "engine/core/settings.h"
#include "engine/order/kept_run.h"
#include "engine/order/loser_tree.h"
#include "engine/records/compare.h"
#include "engine/run_sort.h"
#include "platform/faulty_dos.h"
#include "tests/support/test_support.h"

namespace {

struct key_case {
  const char* name;
  std::vector<engine::key_entry> keys;
  const char* alphabet;  // of the records' bytes
  size_t length;         // of every record
};

// Runs of TXT records, each sorted by the keys with ties in the order
// they were made (a run's rank is its quicksort's place), laid down in the
// work-file form one behind the other.
class RadixOrder : public ::testing::Test {
 protected:
  void use(const std::vector<engine::key_entry>& keys) {
    settings = engine::run_settings();
    settings.file_type = engine::kTXT;
    for (size_t k = 0; k < keys.size(); ++k) settings.keys.at(k) = keys[k];
    ASSERT_TRUE(settings.keys.set_count(static_cast<uint16_t>(keys.size())));
    plan = engine::key_plan(settings);
  }

  std::vector<std::string> make_runs(size_t runs, size_t records, const key_case& c, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::string> out(runs);
    for (size_t r = 0; r < runs; ++r) {
      std::vector<std::string> lines(records + rng() % (records / 2 + 1));
      for (std::string& l : lines) {
        l.resize(c.length);
        for (char& ch : l) ch = c.alphabet[rng() % std::char_traits<char>::length(c.alphabet)];
      }
      std::stable_sort(lines.begin(), lines.end(), [&](const std::string& a, const std::string& b) {
        return compare_prepared(settings, plan, bytes(a), static_cast<uint16_t>(a.size()), bytes(b),
                                static_cast<uint16_t>(b.size())) == engine::record_order::before;
      });
      for (const std::string& l : lines) {
        std::string prefix(engine::kWorkRecordPrefix, '\0');
        prefix[0] = static_cast<char>(l.size());
        out[r] += prefix + l;
      }
    }
    return out;
  }

  static const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

  // The slices of the runs from record `skip` on, at most `take` records.
  static std::vector<engine::run_slice> slices(const std::vector<std::string>& runs, size_t skip,
                                               size_t take) {
    std::vector<engine::run_slice> out;
    for (const std::string& run : runs) {
      const uint8_t* at = bytes(run);
      const uint8_t* end = at + run.size();
      for (size_t i = 0; i < skip && at < end; ++i) at += engine::work_record_size(at);
      const uint8_t* stop = at;
      for (size_t i = 0; i < take && stop < end; ++i) stop += engine::work_record_size(stop);
      out.push_back({at, stop});
    }
    return out;
  }

  std::vector<const uint8_t*> merged(const std::vector<engine::run_slice>& parts) {
    std::vector<engine::run_source> sources;
    for (const engine::run_slice& s : parts) sources.emplace_back(s.begin, s.end);
    std::vector<const uint8_t*> out;
    EXPECT_TRUE(engine::merge_runs(settings, plan, sources, [&](const uint8_t* record) {
      out.push_back(record);
      return true;
    }));
    return out;
  }

  static std::vector<const uint8_t*> sorted(const engine::radix_scratch& scratch) {
    std::vector<const uint8_t*> out;
    for (const engine::head_entry& e : scratch.entries) out.push_back(e.record);
    return out;
  }

  engine::run_settings settings;
  engine::key_plan plan{settings};
};

TEST_F(RadixOrder, GivesTheMergesOrderForKeysTheHeadsHoldWhole) {
  const key_case cases[] = {
      {"C ascending", {{3, 5, engine::kC, false}}, "abcdefgh", 12},
      {"C descending", {{2, 4, engine::kC, true}}, "abcdefgh", 12},
      {"several keys",
       {{9, 2, engine::kC, true}, {1, 3, engine::kC, false}, {5, 1, engine::kC, true}},
       "abcd",
       12},
      {"N with signs and blanks", {{1, 6, engine::kN, false}}, "0123456789 -", 8},
      {"ALP folding the case", {{2, 3, engine::kALP, true}}, "aAbBcC", 6},
      {"many equal keys in every run", {{1, 1, engine::kC, false}}, "ab", 4},
      {"keys of 24 bytes, equal in their first 20",
       {{1, 24, engine::kC, false}},
       "aaaaaaaaaaaaaaaaaaaaaaab",
       24},
  };
  for (const key_case& c : cases) {
    use(c.keys);
    const engine::radix_order heads(settings);
    ASSERT_TRUE(heads.complete()) << c.name;
    for (const size_t runs : {size_t{1}, size_t{2}, size_t{7}, size_t{40}}) {
      const std::vector<std::string> kept = make_runs(runs, 4000 / runs + 30, c, static_cast<unsigned>(runs));
      engine::radix_scratch scratch;
      // Whole runs, and a part cut out of every run.
      for (const auto& [skip, take] : {std::pair<size_t, size_t>{0, SIZE_MAX}, {17, 60}}) {
        const std::vector<engine::run_slice> part = slices(kept, skip, take);
        ASSERT_TRUE(heads.order(part, engine::kWorkRecordPrefix, scratch)) << c.name;
        EXPECT_TRUE(sorted(scratch) == merged(part)) << c.name << ", " << runs << " runs from " << skip;
      }
    }
  }
}

// The short form (a length word alone in front) is walked by its prefix.
TEST_F(RadixOrder, ReadsRunsInTheShortForm) {
  use({{1, 2, engine::kC, true}});
  const engine::radix_order heads(settings);
  std::vector<std::string> runs = {"", ""};
  const char* lines[2][3] = {{"zz1", "yy2", "aa3"}, {"zz4", "bb5", "aa6"}};
  for (size_t r = 0; r < 2; ++r)
    for (const char* l : lines[r]) runs[r] += std::string{'\3', '\0'} + l;  // the length word
  std::vector<engine::run_slice> part;
  for (const std::string& run : runs) part.push_back({bytes(run), bytes(run) + run.size()});
  engine::radix_scratch scratch;
  ASSERT_TRUE(heads.order(part, engine::kShortRecordPrefix, scratch));
  std::string order;
  for (const engine::head_entry& e : scratch.entries) order += static_cast<char>(e.record[4]);
  EXPECT_EQ(order, "412563");  // equal keys: the later run first
}

// Where a head may not hold its record's key, no part is sorted by heads:
// the settings say so up front, a record that does not hold its fields
// leaves the part to the merge, with no entries.
TEST_F(RadixOrder, LeavesToTheMergeWhatTheHeadsDoNotHoldWhole) {
  const key_case incomplete[] = {
      {"a key longer than the heads", {{1, 25, engine::kC, false}}, "ab", 30},
      {"keys longer than the heads together",
       {{1, 20, engine::kC, false}, {21, 5, engine::kC, true}},
       "ab",
       30},
      {"an N key of 26 places", {{1, 26, engine::kN, false}}, "0123456789", 30},
      {"a key by field number", {{2, 0, engine::kC, false}}, "ab,", 30},
      {"a key behind one by field number", {{2, 0, engine::kC, false}, {1, 2, engine::kC, false}}, "ab,", 30},
  };
  for (const key_case& c : incomplete) {
    use(c.keys);
    const engine::radix_order heads(settings);
    EXPECT_FALSE(heads.complete()) << c.name;
    EXPECT_FALSE(engine::sorts_parts_by_heads(heads, 40)) << c.name;
    const std::vector<std::string> kept = make_runs(3, 50, c, 5);
    engine::radix_scratch scratch;
    EXPECT_FALSE(heads.order(slices(kept, 0, SIZE_MAX), engine::kWorkRecordPrefix, scratch)) << c.name;
    EXPECT_TRUE(scratch.entries.empty()) << c.name;
  }

  use({{5, 4, engine::kC, false}});
  const engine::radix_order heads(settings);
  ASSERT_TRUE(heads.complete());
  EXPECT_TRUE(engine::sorts_parts_by_heads(heads, 2));
  EXPECT_FALSE(engine::sorts_parts_by_heads(heads, 1));  // one run is in order already
  std::vector<std::string> kept = make_runs(3, 50, {"", {}, "abc", 10}, 6);
  std::string short_line(engine::kWorkRecordPrefix, '\0');
  short_line[0] = 6;
  short_line += "abcdef";  // to column 6 only
  kept[1].insert(0, short_line);
  engine::radix_scratch scratch;
  EXPECT_FALSE(heads.order(slices(kept, 0, SIZE_MAX), engine::kWorkRecordPrefix, scratch));
  EXPECT_TRUE(scratch.entries.empty());
  // Without the short record the same part is sorted.
  EXPECT_TRUE(heads.order(slices(kept, 1, SIZE_MAX), engine::kWorkRecordPrefix, scratch));
}

// ---- whole runs against the cascade --------------------------------------

struct outcome {
  std::string output;
  int16_t count = 0;
  int16_t status = 0;
};

outcome run(const engine::run_options& options, const std::string& control) {
  std::remove("OUT.DAT");
  dos::faulty_services dos(46561);
  outcome o;
  uint32_t full = 0;
  engine::run_sort_with(dos, options, "IN.DAT", "OUT.DAT", control.c_str(), &o.count, &o.status, &full);
  o.output = testing_support::file_exists("OUT.DAT") ? testing_support::read_file("OUT.DAT") : "(none)";
  return o;
}

// 80-byte result lines whose kept runs pass the 32 MB from which the
// final merge goes in parts; the first columns from a few letters, so
// that short keys are equal across many passes.
std::string result_lines() {
  std::mt19937 rng(41);
  std::string s;
  s.reserve(420000 * 80);
  for (size_t i = 0; i < 420000; ++i) {
    std::string l(78, ' ');
    for (size_t c = 0; c < 78; ++c) l[c] = c < 2 ? "AB"[rng() % 2] : "0123456789ABCDEF -"[rng() % 18];
    s += l + "\r\n";
  }
  return s;
}

class RadixOrderRuns : public testing_support::ScratchDir {};

// The keys sorted by their heads and two that the heads do not hold
// whole (their parts are merged as before).
TEST_F(RadixOrderRuns, GiveTheCascadesBytesOnOneTwoAndFourThreads) {
  testing_support::write_file("IN.DAT", result_lines());
  const char* controls[] = {
      "S(3,5,C,A)",
      "S(10,8,C,D)",
      "S(60,4,C,D, 1,15,C,D, 68,3,C,D)",
      "S(20,6,N,A)",
      "S(1,2,C,D)",  // four values, equal across every pass
      "OMIT (3,1,C,EQ,\"7\") S(5,3,C,D) OUTR (1,10, \"|\", 70,9)",
      "S(1,2,C,A, 40,30,C,D)",  // longer than the heads
      "S(1,4,C,A, 3,0,C,A)",    // by field number
  };
  for (const char* control : controls) {
    const outcome reference = run(engine::run_options{}, control);
    ASSERT_EQ(reference.status, 0) << control;
    for (const uint16_t threads : {uint16_t{1}, uint16_t{2}, uint16_t{4}}) {
      engine::run_options options;
      options.merge = engine::merge_schedule::total_order;
      options.threads = threads;
      options.memory_bytes = 256u << 20;
      const outcome o = run(options, control);
      const std::string label = std::string(control) + ", " + std::to_string(threads) + " threads";
      EXPECT_EQ(o.status, reference.status) << label;
      EXPECT_EQ(o.count, reference.count) << label;
      EXPECT_TRUE(o.output == reference.output) << label << ": the output differs";
    }
  }
}

}  // namespace
