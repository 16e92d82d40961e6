// block_writer: work records gathered into large writes.
//
// put() copies a work record behind the ones gathered so far and hands
// the buffer to the write function when the next record would not fit; a
// record larger than the buffer is written on its own. flush() writes what
// is gathered. Both answer false when the write function does (its owner
// keeps the reason).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "engine/order/kept_run.h"

namespace engine {

class block_writer {
 public:
  block_writer(size_t capacity, std::function<bool(const uint8_t*, size_t)> write)
      : buffer_(capacity), write_(std::move(write)) {}
  bool put(const uint8_t* record) {
    const size_t n = work_record_size(record);
    if (fill_ + n > buffer_.size() && !flush()) return false;
    if (n > buffer_.size()) return write_(record, n);
    std::memcpy(buffer_.data() + fill_, record, n);
    fill_ += n;
    return true;
  }
  bool flush() {
    if (fill_ == 0) return true;
    const size_t n = fill_;
    fill_ = 0;
    return write_(buffer_.data(), n);
  }

 private:
  std::vector<uint8_t> buffer_;
  size_t fill_ = 0;
  std::function<bool(const uint8_t*, size_t)> write_;
};

}  // namespace engine
