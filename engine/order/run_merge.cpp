#include "engine/order/run_merge.h"

#include <algorithm>
#include <cstring>

#include "engine/core/status_codes.h"
#include "engine/input/file_types.h"

namespace engine {

bool run_source::start() {
  if (files_ == nullptr) return true;
  if (block_.size() < block_size_) block_.resize(block_size_);
  return read_at(0);
}

// Reads a block at position so that it begins with a whole record; grows
// the block when that record is larger than it.
bool run_source::read_at(uint64_t position) {
  at_ = nullptr;
  end_ = nullptr;
  if (position >= file_size_) return true;  // used up
  for (;;) {
    size_t got = 0;
    if (!files_->read(file_, position, block_.data(), block_.size(), got)) return false;
    const uint64_t expected = std::min<uint64_t>(block_.size(), file_size_ - position);
    if (got < expected) return fail(files_->status(), status::kShortWorkBlock);
    if (got < kWorkRecordPrefix) return fail(files_->status(), status::kReadWorkBlock);
    const size_t first = work_record_size(block_.data());
    if (first > got) {
      if (got < block_.size()) return fail(files_->status(), status::kReadWorkBlock);  // cut short at the end
      block_.resize(first);
      continue;
    }
    block_position_ = position;
    at_ = block_.data();
    end_ = block_.data() + got;
    return true;
  }
}

bool run_source::next_block(const uint8_t* next) {
  if (files_ == nullptr) {  // a run in memory ends with a whole record
    at_ = nullptr;
    return true;
  }
  const uint64_t position = block_position_ + static_cast<uint64_t>(next - block_.data());
  return read_at(position);
}

loser_tree::loser_tree(const run_settings& settings, const key_plan& plan, std::vector<run_source>& sources)
    : settings_(settings),
      plan_(plan),
      sources_(sources),
      heads_plan_(settings),
      heads_(sources.size()),
      k_(static_cast<int>(sources.size())) {
  tree_.assign(static_cast<size_t>(std::max(k_, 1)), 0);
  for (int k = 0; k < k_; ++k) load_head(k);
  if (k_ <= 1) return;
  // winners of the inner nodes 1..k-1; node j >= k is leaf j - k.
  std::vector<int> winners(static_cast<size_t>(k_), 0);
  auto winner_of = [&](int node) { return node >= k_ ? node - k_ : winners[static_cast<size_t>(node)]; };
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
  load_head(candidate);
  for (int node = (candidate + k_) / 2; node >= 1; node /= 2) {
    int& loser = tree_[static_cast<size_t>(node)];
    if (first(loser, candidate)) std::swap(loser, candidate);
  }
  tree_[0] = candidate;
}

}  // namespace engine
