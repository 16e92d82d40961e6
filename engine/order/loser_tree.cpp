#include "engine/order/loser_tree.h"

#include <algorithm>
#include <cassert>

namespace engine {

loser_tree::loser_tree(const run_settings& settings, const key_plan& plan, std::vector<run_source>& sources)
    : settings_(settings),
      plan_(plan),
      sources_(sources),
      prefix_(sources.empty() ? kWorkRecordPrefix : sources.front().prefix()),
      heads_plan_(settings),
      heads_(sources.size()),
      k_(static_cast<int>(sources.size())) {
  for ([[maybe_unused]] const run_source& s : sources) assert(s.prefix() == prefix_);
  nodes_.assign(static_cast<size_t>(std::max(k_, 1)), node{});
  for (int k = 0; k < k_; ++k) load_head(k);
  if (k_ <= 1) return;
  // winners of the inner nodes 1..k-1; node j >= k is leaf j - k.
  std::vector<int> winners(static_cast<size_t>(k_), 0);
  auto winner_of = [&](int at) { return at >= k_ ? at - k_ : winners[static_cast<size_t>(at)]; };
  for (int at = k_ - 1; at >= 1; --at) {
    const int a = winner_of(2 * at);
    const int b = winner_of(2 * at + 1);
    const bool a_first = first(a, b);
    winners[static_cast<size_t>(at)] = a_first ? a : b;
    node& n = nodes_[static_cast<size_t>(at)];
    n.source = a_first ? b : a;
    head_of(n.source, n.head);
  }
  nodes_[0].source = winners[1];
}

void loser_tree::replay() {
  if (k_ <= 1) return;
  int candidate = nodes_[0].source;
  assert(candidate >= 0 && candidate < k_);
  load_head(candidate);
  int at = (candidate + k_) / 2;
  if (!headed_) {  // some record had no head: the cached heads and records decide
    for (; at >= 1; at /= 2) {
      node& n = nodes_[static_cast<size_t>(at)];
      if (first(n.source, candidate)) std::swap(n.source, candidate);
    }
    nodes_[0].source = candidate;
    return;
  }
  uint64_t head[kWords];
  head_of(candidate, head);
  // The candidate's head in three variables, which stay in registers.
  uint64_t h0 = head[0];
  uint64_t h1 = head[1];
  uint64_t h2 = head[2];
  for (; at >= 1; at /= 2) {
    node& n = nodes_[static_cast<size_t>(at)];
    uint64_t n0 = n.head[0];
    uint64_t n1 = n.head[1];
    uint64_t n2 = n.head[2];
    // Word by word into registers: a wider load of words stored one by one
    // by the replay before (the nodes near the root) would wait for them.
    asm("" : "+r"(n0), "+r"(n1), "+r"(n2));
    const int ns = n.source;
    bool loser_first;
    if (__builtin_expect(((n0 ^ h0) | (n1 ^ h1) | (n2 ^ h2)) == 0, 0)) {
      loser_first = first(ns, candidate);
    } else {
      // The borrow of n - h as 192-bit numbers.
      const bool b2 = n2 < h2;
      const bool b1 = (n1 < h1) | ((n1 == h1) & b2);
      loser_first = (n0 < h0) | ((n0 == h0) & b1);
    }
    // The exchange by masks rather than conditions, which compilers may
    // turn into branches.
    const uint64_t mask = uint64_t{0} - static_cast<uint64_t>(loser_first);
    const uint64_t x0 = (n0 ^ h0) & mask;
    const uint64_t x1 = (n1 ^ h1) & mask;
    const uint64_t x2 = (n2 ^ h2) & mask;
    const int xs = (ns ^ candidate) & static_cast<int>(mask);
    n.head[0] = n0 ^ x0;
    n.head[1] = n1 ^ x1;
    n.head[2] = n2 ^ x2;
    n.source = ns ^ xs;
    h0 ^= x0;
    h1 ^= x1;
    h2 ^= x2;
    candidate ^= xs;
  }
  nodes_[0].source = candidate;
}

}  // namespace engine
