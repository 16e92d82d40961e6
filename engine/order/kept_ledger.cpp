/*
 * Keeps the list of groups and its totals in step as passes are added, merged or dropped.
 */
#include "engine/order/kept_ledger.h"

namespace engine {

// Scans back from the end, relying on files preceding runs: file, file, run, run gives 2.
size_t kept_ledger::first_in_memory() const {
  size_t first = groups_.size();
  while (first > 0 && !groups_[first - 1].is_file()) --first;
  return first;
}

void kept_ledger::keep_pass(kept_group::in_memory where) {
  assert(where.run != nullptr);
  // Read before the move below empties where.run.
  memory_used_ += where.run->size;
  groups_.push_back(kept_group::memory(passes_, passes_ + 1, std::move(where)));
  ++passes_;
  assert(consistent());
}

void kept_ledger::replace(size_t from, size_t to, kept_group merged) {
  assert(from < to && to <= groups_.size());
  assert(merged.first_pass() == groups_[from].first_pass() &&
         merged.end_pass() == groups_[to - 1].end_pass());
  // Slot from is reused: from 2 and to 5 erase slots 3 and 4. memory_used_ is left to the caller.
  groups_.erase(groups_.begin() + static_cast<long>(from) + 1, groups_.begin() + static_cast<long>(to));
  groups_[from] = std::move(merged);
  assert(consistent());
}

void kept_ledger::hand_over() {
  groups_.clear();
  // Numbering restarts because consistent() wants the first group to begin at 0.
  passes_ = 0;
  memory_used_ = 0;
}

void kept_ledger::clear_groups() {
  groups_.clear();
  assert(consistent());
}

bool kept_ledger::consistent() const {
  uint32_t next = 0;
  bool in_memory = false;
  for (const kept_group& g : groups_) {
    if (g.first_pass() != next || g.end_pass() <= g.first_pass()) return false;
    next = g.end_pass();
    if (g.is_file() && in_memory) return false;  // a file behind a run in memory
    in_memory = !g.is_file();
    if (in_memory && g.kept().run == nullptr) return false;
  }
  // An empty list passes whatever passes_ holds, as after clear_groups().
  return groups_.empty() || next == passes_;
}

}  // namespace engine
