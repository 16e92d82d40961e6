/*
 * Merges runs through a tree of matches whose inner nodes keep the losers and whose slot 0 keeps
 * the winner. The constructor plays every match once; after the winning source has advanced,
 * replay() reloads its head and repeats only the matches above its leaf.
 */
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
  tree_.assign(static_cast<size_t>(std::max(k_, 1)), 0);
  for (int k = 0; k < k_; ++k) load_head(k);
  if (k_ <= 1) return;
  // winners of the inner nodes 1..k-1; node j >= k is leaf j - k.
  std::vector<int> winners(static_cast<size_t>(k_), 0);
  auto winner_of = [&](int node) { return node >= k_ ? node - k_ : winners[static_cast<size_t>(node)]; };
  // Counting down settles children before parents: with three sources, node 2 matches sources 1
  // and 2, then node 1 matches that winner with source 0.
  for (int node = k_ - 1; node >= 1; --node) {
    const int a = winner_of(2 * node);
    const int b = winner_of(2 * node + 1);
    const bool a_first = first(a, b);
    winners[static_cast<size_t>(node)] = a_first ? a : b;
    tree_[static_cast<size_t>(node)] = a_first ? b : a;
  }
  tree_[0] = winners[1];
}

void loser_tree::replay() {
  if (k_ <= 1) return;
  int candidate = tree_[0];
  assert(candidate >= 0 && candidate < k_);
  load_head(candidate);
  // Source 2 of 3 sits at node 5, so it climbs through nodes 2 and 1.
  for (int node = (candidate + k_) / 2; node >= 1; node /= 2) {
    int& loser = tree_[static_cast<size_t>(node)];
    if (first(loser, candidate)) std::swap(loser, candidate);
  }
  tree_[0] = candidate;
}

}  // namespace engine
