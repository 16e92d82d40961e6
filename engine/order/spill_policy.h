// spill_policy: how the total-order schedule keeps its runs within the
// real-memory budget, and how it groups what goes to temporary files.
//
// Runs stay in memory while they fit the budget (memory_bytes, at least
// 64 KiB). Beyond it, the runs kept so far go to temporary files
// (spill_files.h): those of passes the cascade has merged into its string
// 1 together into one file, the others one by one (the cascade may still
// need them as strings of their own). Every fan_in files of one size
// class ("level"), all of passes that the cascade has merged, are merged
// into one of the next, so that each record is written about
// log_fan_in(n / budget) times. The budget also sizes the blocks of the
// kept runs and the write buffers of the files; the read blocks of the
// file sources of a merge share what the budget has left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/order/kept_ledger.h"

namespace engine {

class spill_policy {
 public:
  // open_file_room: run_options::open_file_room (0: no limit); the files
  // kept open stay within half of it, or the temporaries are merged.
  spill_policy(uint64_t memory_bytes, uint32_t open_file_room = 0);

  uint64_t budget() const { return budget_; }
  // True when a run of `more` bytes does not fit beside `used` bytes of
  // runs in memory (with none in memory every run fits).
  bool over_budget(uint64_t used, uint64_t more) const { return used > 0 && used + more > budget_; }
  // The size of the blocks that hold kept runs.
  size_t run_block() const;
  // The write buffer of a temporary file.
  size_t write_buffer() const;
  // The read block of each file source when `files` files are merged and
  // `room` bytes of the budget are left: they share the room, or at least
  // the overdraft that the memory allowance covers for them.
  size_t read_block(size_t files, uint64_t room) const;
  // Merges of files into files that run on the workers at once (at least
  // one), and the read block of each of the `files` files of such a merge
  // when `room` bytes of the budget are left: the merges at once share the
  // room, or at least the overdraft (the runs in memory hold the budget
  // meanwhile). With one at a time it is read_block().
  unsigned file_merges_at_once(unsigned workers) const;
  size_t read_block_at_once(size_t files, unsigned at_once, uint64_t room) const;
  // Once runs go to files, those in memory go to files as soon as they
  // are sorted while they hold more than half the budget (on the workers),
  // so that the other half takes the next passes meanwhile.
  bool spill_ahead(uint64_t used) const { return used > budget_ / 2; }

  // In a spill of the groups [first, end): the end of those that go to one
  // file together (their passes lie within the cascade's string 1).
  size_t merged_end(const std::vector<kept_group>& groups, size_t first, size_t end,
                    uint32_t merged_passes) const;
  // True for a file that a merge is still writing: it is not merged yet.
  using busy_file = std::function<bool(const kept_group&)>;
  // The next fan_in files (or more) of one level to merge into one of the
  // next, oldest first, or, when more files are open than the descriptors
  // allow, the last fan_in of those that may be merged: false when there
  // are none. Files that are busy are passed over.
  bool next_consolidation(const std::vector<kept_group>& groups, uint32_t merged_passes, size_t& begin,
                          size_t& end, const busy_file& busy = {}) const;
  // True when the files kept open have reached half the descriptors' room.
  bool too_many_files(const std::vector<kept_group>& groups) const;

 private:
  uint64_t budget_;
  uint32_t fan_in_;
  uint32_t most_files_;  // temporaries kept open at once before they are merged
};

}  // namespace engine
