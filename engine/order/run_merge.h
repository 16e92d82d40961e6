// run_merge: sorted runs of work-file records and their merge by the
// run's total order.
//
// A run holds records in the work-file form (length n, record_rrn,
// record_rba, the n bytes), one behind the other, sorted. A run_source
// reads one run: from memory (a kept_run) or from a temporary file, in
// blocks, each block holding whole records only (a record that does not
// fit a block makes the block grow to it). Sources are numbered in pass
// order: source k holds passes that come before those of source k + 1.
//
// The merge order: by compare_records; among records that compare equal,
// the one of the higher-numbered source first; within a source, its
// order. For a comparison that is a strict weak order (weak_order.h) this
// is a strict total order on the records of all sources, so the merge has
// one result whatever the schedule: the result the cascade of work files
// writes. loser_tree plays it: the winner of every match is the record
// that comes first; after the winning source moves on, only the matches
// on its path to the root are replayed, about log2(k) comparisons per
// record for k sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/limits.h"
#include "engine/core/settings.h"
#include "engine/order/compare.h"
#include "engine/order/key_prefix.h"
#include "engine/order/spill_files.h"

namespace engine {

inline uint16_t work_record_length(const uint8_t* record) { return load_le16(record); }
inline size_t work_record_size(const uint8_t* record) {
  return kWorkRecordPrefix + static_cast<size_t>(load_le16(record));
}

// One sorted run kept in memory. Its bytes are its own (owned) or belong
// to whoever handed them out (kept_passes keeps pass runs in large blocks).
struct kept_run {
  static constexpr uint32_t kMarkEvery = 16;
  bool sorted = false;  // the worker has laid the records down
  std::unique_ptr<uint8_t[]> owned;
  uint8_t* bytes = nullptr;
  size_t size = 0;  // bytes of work records
  uint32_t records = 0;
  std::vector<uint32_t> marks;  // offset of record 0, 16, 32, ...

  const uint8_t* begin() const { return bytes; }
  const uint8_t* end() const { return bytes + size; }
};

// Reads one run, memory or file.
class run_source {
 public:
  // A run in memory, or a part of one: the records in [begin, end).
  run_source(const uint8_t* begin, const uint8_t* end) : at_(begin < end ? begin : nullptr), end_(end) {}
  // A temporary file of `size` bytes, read in blocks of block_size.
  run_source(spill_files& files, spill_files::id file, uint64_t size, size_t block_size)
      : files_(&files), file_(file), file_size_(size), block_size_(block_size) {}

  // Reads the first block of a file source; nothing for memory.
  bool start();
  // The current record, or null when the run is used up.
  const uint8_t* current() const { return at_; }
  // Moves to the next record; false (status set) when reading fails or the
  // file holds a record cut short.
  bool advance() {
    const uint8_t* next = at_ + work_record_size(at_);
    if (next + kWorkRecordPrefix <= end_ && next + work_record_size(next) <= end_) {
      at_ = next;
      return true;
    }
    return next_block(next);
  }

 private:
  bool next_block(const uint8_t* next);
  bool read_at(uint64_t position);

  const uint8_t* at_ = nullptr;
  const uint8_t* end_ = nullptr;
  spill_files* files_ = nullptr;
  spill_files::id file_ = 0;
  uint64_t file_size_ = 0;
  size_t block_size_ = 0;
  uint64_t block_position_ = 0;  // file position of block_[0]
  std::vector<uint8_t> block_;
};

// The leading keys of a record as 24 bytes that order like the record
// wherever two of them differ: its normalised key prefix (key_prefix.h).
// Two records whose heads are equal still need compare_records unless the
// head is complete.
class key_head_plan {
 public:
  explicit key_head_plan(const run_settings& settings) : prefix_(settings) {}
  static constexpr size_t kWords = 3;
  bool usable() const { return prefix_.usable(); }
  // The head holds every key: records with equal heads compare equal.
  bool complete() const { return prefix_.complete(kWords); }
  // The head of a record; false when the record does not hold the keys.
  bool head(const uint8_t* record, uint16_t length, uint64_t* words) const {
    return prefix_.encode(record, length, words, kWords);
  }

 private:
  key_prefix_plan prefix_;
};

class loser_tree {
 public:
  loser_tree(const run_settings& settings, const key_plan& plan, std::vector<run_source>& sources);

  // The source whose record comes next, or -1 when all are used up.
  int winner() const {
    return sources_.empty() || sources_[static_cast<size_t>(tree_[0])].current() == nullptr ? -1 : tree_[0];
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
  void load_head(int k) {
    cached_head& h = heads_[static_cast<size_t>(k)];
    const uint8_t* x = sources_[static_cast<size_t>(k)].current();
    h.record = x;
    if (x == nullptr) {
      h.state = head_state::used_up;
      return;
    }
    // The source's next record is read when this one has been taken;
    // fetching it now hides the wait for memory.
    __builtin_prefetch(x + work_record_size(x));
    if (heads_plan_.usable() && heads_plan_.head(x + kWorkRecordPrefix, work_record_length(x), h.words))
      h.state = head_state::valid;
    else h.state = head_state::none;
  }

  // True when source a's record comes before source b's.
  bool first(int a, int b) const {
    const cached_head& p = heads_[static_cast<size_t>(a)];
    const cached_head& q = heads_[static_cast<size_t>(b)];
    if (p.state == head_state::used_up) return false;
    if (q.state == head_state::used_up) return true;
    if (p.state == head_state::valid && q.state == head_state::valid) {
      for (size_t w = 0; w < key_head_plan::kWords; ++w)
        if (p.words[w] != q.words[w]) return p.words[w] < q.words[w];
      if (heads_plan_.complete()) return a > b;
    }
    const uint8_t* x = p.record;
    const uint8_t* y = q.record;
    const record_order r = compare_prepared(settings_, plan_, x + kWorkRecordPrefix, work_record_length(x),
                                            y + kWorkRecordPrefix, work_record_length(y));
    if (r != record_order::equal) return r == record_order::before;
    return a > b;  // equal records: the later pass first
  }

  const run_settings& settings_;
  const key_plan& plan_;
  std::vector<run_source>& sources_;
  const key_head_plan heads_plan_;
  std::vector<cached_head> heads_;  // of each source's current record
  int k_ = 0;
  std::vector<int> tree_;  // tree_[0] the winner; tree_[1..k-1] the losers
};

// Merges the sources into sink(record), a callable that takes each work
// record in order and answers false to stop (status set). False when a
// source fails or the sink stops.
template <typename Sink>
bool merge_runs(const run_settings& settings, const key_plan& plan, std::vector<run_source>& sources,
                Sink&& sink) {
  for (run_source& s : sources)
    if (!s.start()) return false;
  loser_tree tree(settings, plan, sources);
  for (int w = tree.winner(); w >= 0; w = tree.winner()) {
    run_source& s = sources[static_cast<size_t>(w)];
    if (!sink(s.current())) return false;
    if (!s.advance()) return false;
    tree.replay();
  }
  return true;
}

}  // namespace engine
