#include "engine/order/run_source.h"

#include <algorithm>
#include <cassert>

#include "engine/core/status_codes.h"

namespace engine {

bool run_source::start() {
  if (!is_file()) return true;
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
    int error = 0;
    if (channel_ != nullptr
            ? !channel_->read_at(position, block_.data(), block_.size(), got, error) || got > block_.size()
            : !files_->read(file_, position, block_.data(), block_.size(), got))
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
  if (!is_file()) {  // a run in memory ends with a whole record
    at_ = nullptr;
    return true;
  }
  const uint64_t position = block_position_ + static_cast<uint64_t>(next - block_.data());
  return read_at(position);
}

}  // namespace engine
