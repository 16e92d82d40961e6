// kept_ledger: what the total-order schedule has kept of a run so far,
// and the cascade's count beside it.
//
// The passes kept are grouped: a group is either one run in memory (one
// pass, or a stretch of passes merged on the pool) or one temporary file
// (one or more passes merged into it). The ledger holds the groups, the
// bytes of the runs in memory, the passes kept, and the cascade's count
// of strings with the passes it has merged into its string 1. It decides
// nothing: when to spill, merge or hand over is the schedule's policy
// (total_order_schedule.h, spill_policy.h); the ledger only keeps the
// account true, and asserts after every change that
//   - the groups cover passes [0, passes) in order, without gaps;
//   - the groups in files come before those in memory;
//   - a group in a file holds no run, a group in memory holds one;
//   - no count goes below zero (what is given back was counted).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/order/kept_run.h"
#include "engine/order/spill_files.h"

namespace engine {

// A group of consecutive passes [first_pass, end_pass), in memory or in
// a temporary file.
class kept_group {
 public:
  struct in_memory {
    std::shared_ptr<kept_run> run;
    size_t block = 0;  // the block of run_memory that holds it (run_memory::kOwnMemory: its own)
    // The blocks of the runs merged into this one on the pool, given back
    // once the merge is done.
    std::vector<size_t> merged_blocks;
  };
  struct in_file {
    spill_files::id file = 0;
    uint32_t level = 0;  // size class of the file
  };

  static kept_group memory(uint32_t first_pass, uint32_t end_pass, in_memory where) {
    kept_group g(first_pass, end_pass, false);
    g.memory_ = std::move(where);
    return g;
  }
  static kept_group file(uint32_t first_pass, uint32_t end_pass, in_file where) {
    kept_group g(first_pass, end_pass, true);
    g.file_ = where;
    return g;
  }

  uint32_t first_pass() const { return first_pass_; }
  uint32_t end_pass() const { return end_pass_; }
  bool is_file() const { return is_file_; }
  // REQUIRES: !is_file()
  in_memory& kept() {
    assert(!is_file_);
    return memory_;
  }
  const in_memory& kept() const {
    assert(!is_file_);
    return memory_;
  }
  // REQUIRES: is_file()
  const in_file& stored() const {
    assert(is_file_);
    return file_;
  }
  // The run of a group in memory, null for a file.
  const std::shared_ptr<kept_run>& run() const { return memory_.run; }

 private:
  kept_group(uint32_t first_pass, uint32_t end_pass, bool is_file)
      : first_pass_(first_pass), end_pass_(end_pass), is_file_(is_file) {}

  uint32_t first_pass_;
  uint32_t end_pass_;
  // Which of the two the group is; the other stays empty (a file's run is
  // null), and only the accessors above reach them.
  bool is_file_;
  in_memory memory_;
  in_file file_;
};

class kept_ledger {
 public:
  const std::vector<kept_group>& groups() const { return groups_; }
  kept_group& group(size_t k) {
    assert(k < groups_.size());
    return groups_[k];
  }
  const kept_group& group(size_t k) const {
    assert(k < groups_.size());
    return groups_[k];
  }
  size_t size() const { return groups_.size(); }
  bool empty() const { return groups_.empty(); }
  // The first group in memory (size() when all are in files).
  size_t first_in_memory() const;

  uint32_t passes() const { return passes_; }
  uint64_t memory_used() const { return memory_used_; }
  uint16_t strings() const { return strings_; }
  uint32_t merged_passes() const { return merged_passes_; }

  // The next pass, kept as a run in memory; its bytes count as used.
  void keep_pass(kept_group::in_memory where);
  // Groups [from, to) become `merged`, which holds exactly their passes.
  void replace(size_t from, size_t to, kept_group merged);
  // Bytes of runs in memory that begin or stop to count (a merge's result
  // while its sources live, a run laid down again in another form).
  void count_memory(uint64_t bytes) { memory_used_ += bytes; }
  void uncount_memory(uint64_t bytes) {
    assert(bytes <= memory_used_);
    memory_used_ -= bytes;
  }

  // The cascade's count: one more string; its intermediate merge makes
  // string 1 of every pass kept so far.
  void count_string() { ++strings_; }
  void merge_strings() {
    strings_ = 1;
    merged_passes_ = passes_;
  }

  // Everything kept has gone to the cascade's work files: the groups, the
  // passes and the bytes; the cascade's count stays.
  void hand_over();
  // Every group has been released.
  void clear_groups();

  // True when the account is true (asserted after every change).
  bool consistent() const;

 private:
  std::vector<kept_group> groups_;
  uint32_t passes_ = 0;       // passes kept (with records)
  uint64_t memory_used_ = 0;  // bytes of the runs in memory
  uint16_t strings_ = 0;
  uint32_t merged_passes_ = 0;
};

}  // namespace engine
