#include "engine/order/run_merge.h"

#include <algorithm>
#include <cassert>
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
    if (!files_->read(file_, position, block_.data(), block_.size(), got))
      return fail(status::kReadWorkBlock);
    const uint64_t expected = std::min<uint64_t>(block_.size(), file_size_ - position);
    if (got < expected) return fail(status::kShortWorkBlock);
    if (got < kWorkRecordPrefix) return fail(status::kReadWorkBlock);
    const size_t first = work_record_size(block_.data());
    if (first > got) {
      if (got < block_.size()) return fail(status::kReadWorkBlock);  // cut short at the end
      block_.resize(first);
      continue;
    }
    block_position_ = position;
    at_ = block_.data();
    end_ = block_.data() + got;
    assert(at_ + work_record_size(at_) <= end_);  // every block begins with a whole record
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

key_head_plan::key_head_plan(const run_settings& settings) {
  if (!positions_from_first_byte(settings.file_type)) return;
  uint32_t total = 0;
  for (const key_entry& key : settings.keys) {
    const bool character = key.key_type == kC && settings.file_type != kTAB;
    if (key.length == 0 || (!character && key.key_type != kALP)) break;
    parts_[count_++] = {static_cast<uint16_t>(key.position - 1), key.length, key.key_type == kALP,
                        key.descending};
    needed_ = std::max<uint32_t>(needed_, static_cast<uint32_t>(key.position) - 1 + key.length);
    total += key.length;
  }
  complete_ = count_ > 0 && count_ == settings.keys.size() && total <= kWords * 8;
}

bool key_head_plan::head(const uint8_t* record, uint16_t length, uint64_t* words) const {
  if (length < needed_) return false;
  uint8_t bytes[kWords * 8] = {};
  size_t n = 0;
  for (uint16_t k = 0; k < count_ && n < sizeof bytes; ++k) {
    const part& p = parts_[k];
    const size_t take = std::min<size_t>(p.length, sizeof bytes - n);
    uint8_t* out = bytes + n;
    std::memcpy(out, record + p.offset, take);
    if (p.fold)
      for (size_t i = 0; i < take; ++i)
        if (static_cast<uint8_t>(out[i] - 'a') < 26) out[i] = static_cast<uint8_t>(out[i] & 0xDF);
    if (p.invert)
      for (size_t i = 0; i < take; ++i) out[i] = static_cast<uint8_t>(~out[i]);
    n += take;
  }
  for (size_t w = 0; w < kWords; ++w) {
    uint64_t v;
    std::memcpy(&v, bytes + w * 8, 8);
    words[w] = __builtin_bswap64(v);
  }
  return true;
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
  assert(candidate >= 0 && candidate < k_);
  load_head(candidate);
  for (int node = (candidate + k_) / 2; node >= 1; node /= 2) {
    int& loser = tree_[static_cast<size_t>(node)];
    if (first(loser, candidate)) std::swap(loser, candidate);
  }
  tree_[0] = candidate;
}

}  // namespace engine
