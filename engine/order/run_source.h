// run_source: reads one sorted run for a merge, from memory (a kept_run
// or a part of one) or from a temporary file (spill_files.h, or its
// channel on a worker, dos::file_channel), in blocks,
// each block holding whole records only (a record that does not fit a
// block makes the block grow to it). A source that fails keeps the code
// of its failure; the schedule turns it into the run's status.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/order/kept_run.h"
#include "engine/order/spill_files.h"
#include "engine/records/key_head.h"

namespace engine {

// Reads one run, memory or file.
class run_source {
 public:
  // A run in memory, or a part of one: the records in [begin, end), in
  // the form of `prefix` (kept_run.h).
  run_source(const uint8_t* begin, const uint8_t* end, uint16_t prefix = kWorkRecordPrefix)
      : at_(begin < end ? begin : nullptr), end_(end), prefix_(prefix) {
    assert(begin <= end);
    assert(prefix == kWorkRecordPrefix || prefix == kShortRecordPrefix);
  }
  // A temporary file of `size` bytes, read in blocks of block_size.
  run_source(spill_files& files, spill_files::id file, uint64_t size, size_t block_size)
      : files_(&files), file_(file), file_size_(size), block_size_(block_size) {}
  // The same through the file's channel, on any one thread.
  run_source(dos::file_channel& channel, uint64_t size, size_t block_size)
      : channel_(&channel), file_size_(size), block_size_(block_size) {}

  // Reads the first block of a file source; nothing for memory.
  bool start();
  // The current record, or null when the run is used up.
  const uint8_t* current() const { return at_; }
  // The key head (key_head.h) of the current record into words; false
  // when the record holds no head.
  bool head(const key_head_plan& plan, uint64_t* words) const {
    assert(at_ != nullptr);
    return plan.head(at_ + prefix_, work_record_length(at_), words);
  }
  // The form of its records: a file holds work records.
  uint16_t prefix() const { return prefix_; }
  // The code of the failure that stopped the source, 0 while there is none.
  uint16_t failure() const { return failure_; }
  // Moves to the next record; false when reading fails or the file holds
  // a record cut short (failure() gives the code: 313 or 314).
  bool advance() {
    // Only a source with a record moves on, and its record lies whole in
    // the run or the block.
    assert(at_ != nullptr && at_ + record_size(at_, prefix_) <= end_);
    const uint8_t* next = at_ + record_size(at_, prefix_);
    if (next + prefix_ <= end_ && next + record_size(next, prefix_) <= end_) {
      at_ = next;
      return true;
    }
    return next_block(next);
  }

 private:
  bool is_file() const { return files_ != nullptr || channel_ != nullptr; }
  bool next_block(const uint8_t* next);
  bool read_at(uint64_t position);
  bool fail(uint16_t code) {
    failure_ = code;
    return false;
  }

  const uint8_t* at_ = nullptr;
  const uint8_t* end_ = nullptr;
  uint16_t prefix_ = kWorkRecordPrefix;
  spill_files* files_ = nullptr;
  spill_files::id file_ = 0;
  dos::file_channel* channel_ = nullptr;
  uint64_t file_size_ = 0;
  size_t block_size_ = 0;
  uint16_t failure_ = 0;
  uint64_t block_position_ = 0;  // file position of block_[0]
  std::vector<uint8_t> block_;
};

// The failure code of the first source that failed, 0 for none.
inline uint16_t first_failure(const std::vector<run_source>& sources) {
  for (const run_source& s : sources)
    if (s.failure() != 0) return s.failure();
  return 0;
}

}  // namespace engine
