// loser_tree: the merge of sorted runs (run_source.h) by the run's total
// order, for the total-order schedule.
//
// Sources are numbered in pass order: source k holds passes that come
// before those of source k + 1.
//
// The records come out in the merge order of merge_order.h. loser_tree
// plays it: the winner of every match is the record that comes first;
// after the winning source moves on, only the matches on its path to the
// root are replayed, about log2(k) comparisons per record for k sources.
// Each node keeps its loser's key head (key_head.h, three words) beside
// the loser's number, and the candidate climbing the tree carries its own:
// a match compares the words in hand, without a branch on its outcome
// (which is anybody's guess), and reaches into the cached heads or the
// records only where two heads are equal. Once a record without a head
// comes along, every match compares the cached heads and records as they
// stand.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "engine/core/settings.h"
#include "engine/order/merge_order.h"
#include "engine/order/run_source.h"
#include "engine/records/compare.h"
#include "engine/records/key_head.h"

namespace engine {

class loser_tree {
 public:
  loser_tree(const run_settings& settings, const key_plan& plan, std::vector<run_source>& sources);

  // The source whose record comes next, or -1 when all are used up.
  int winner() const {
    if (sources_.empty()) return -1;
    const int w = nodes_[0].source;
    assert(w >= 0 && w < k_);
    return sources_[static_cast<size_t>(w)].current() == nullptr ? -1 : w;
  }
  // After the winner advanced: replays its matches.
  void replay();

 private:
  enum class head_state : uint8_t { used_up, valid, none };
  struct cached_head {
    uint64_t words[key_head_plan::kWords] = {};
    const uint8_t* record = nullptr;
    head_state state = head_state::none;
  };
  static constexpr size_t kWords = key_head_plan::kWords;
  static_assert(kWords == 3, "the matches compare three words");
  // A match's loser and its head (nodes_[0]: the winner); a source used
  // up has a head of all ones, which equal heads take to first().
  struct node {
    uint64_t head[kWords] = {};
    int source = 0;
  };
  // Source k's head as a node holds it.
  void head_of(int k, uint64_t* out) const {
    const cached_head& h = heads_[static_cast<size_t>(k)];
    for (size_t w = 0; w < kWords; ++w) out[w] = h.state == head_state::used_up ? UINT64_MAX : h.words[w];
  }

  void load_head(int k) {
    cached_head& h = heads_[static_cast<size_t>(k)];
    const run_source& s = sources_[static_cast<size_t>(k)];
    const uint8_t* x = s.current();
    h.record = x;
    if (x == nullptr) {
      h.state = head_state::used_up;
      return;
    }
    // The source's next record is read when this one has been taken;
    // fetching it now hides the wait for memory.
    __builtin_prefetch(x + record_size(x, prefix_));
    if (heads_plan_.usable() && s.head(heads_plan_, h.words)) {
      h.state = head_state::valid;
    } else {
      h.state = head_state::none;
      headed_ = false;  // for good: the nodes' heads cannot decide
    }
  }

  // True when source a's record comes before source b's.
  bool first(int a, int b) const {
    assert(a != b && a >= 0 && b >= 0 && a < k_ && b < k_);
    const cached_head& p = heads_[static_cast<size_t>(a)];
    const cached_head& q = heads_[static_cast<size_t>(b)];
    if (p.state == head_state::used_up) return false;
    if (q.state == head_state::used_up) return true;
    const auto run_a = static_cast<uint32_t>(a);
    const auto run_b = static_cast<uint32_t>(b);
    if (p.state == head_state::valid && q.state == head_state::valid) {
      for (size_t w = 0; w < key_head_plan::kWords; ++w)
        if (p.words[w] != q.words[w])
          return merges_first(p.words[w] < q.words[w] ? record_order::before : record_order::after, run_a,
                              run_b);
      if (heads_plan_.complete()) return merges_first(record_order::equal, run_a, run_b);
    }
    const uint8_t* x = p.record;
    const uint8_t* y = q.record;
    return merges_first(compare_prepared(settings_, plan_, x + prefix_, work_record_length(x), y + prefix_,
                                         work_record_length(y)),
                        run_a, run_b);
  }

  const run_settings& settings_;
  const key_plan& plan_;
  std::vector<run_source>& sources_;
  uint16_t prefix_;  // the form of every source's records
  const key_head_plan heads_plan_;
  std::vector<cached_head> heads_;  // of each source's current record
  int k_ = 0;
  bool headed_ = true;       // every record so far had a head: the nodes' heads decide
  std::vector<node> nodes_;  // nodes_[0] the winner; nodes_[1..k-1] the losers
};

// Merges the sources into sink(record), a callable that takes each record
// in order (in the sources' form) and answers false to stop (its owner
// knows why); a sink that takes (record, source) hears the number of the
// source too. False when a source fails (first_failure names it) or the
// sink stops.
template <typename Sink>
bool merge_runs(const run_settings& settings, const key_plan& plan, std::vector<run_source>& sources,
                Sink&& sink) {
  for (run_source& s : sources)
    if (!s.start()) return false;
  loser_tree tree(settings, plan, sources);
  for (int w = tree.winner(); w >= 0; w = tree.winner()) {
    run_source& s = sources[static_cast<size_t>(w)];
    if constexpr (std::is_invocable_v<Sink&, const uint8_t*, size_t>) {
      if (!sink(s.current(), static_cast<size_t>(w))) return false;
    } else if (!sink(s.current())) {
      return false;
    }
    if (!s.advance()) return false;
    tree.replay();
  }
  return true;
}

}  // namespace engine
