// The bytes of an input file that the fill has read but not framed: the
// cut record at the end of a chunk (or the rest of a read when the
// descriptor table filled up), held for the next read of the same file.
//
// The next read of the file takes them first, exactly as if the file had
// been moved back and read again: they land at the start of the next
// chunk (or of the next pass's first chunk), followed by what the file
// brings behind them. Nothing is moved back in the file, so an input
// that cannot be positioned (a pipe) is read the same way as a file.
//
// The held bytes never exceed one chunk: bytes are put back only from a
// read, and a read asks for at most a chunk. When a read is served from
// the held bytes alone (a smaller chunk than the one they came from), the
// bytes it puts back are its own tail and go in front of the rest.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "engine/core/limits.h"

namespace engine {

class carried_bytes {
 public:
  static constexpr uint32_t kCapacity = kMaxPartBytes;

  uint16_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }

  // Moves up to count of the held bytes, the first ones first, to `to`;
  // the number moved.
  uint16_t take(uint8_t* to, uint16_t count) {
    const uint16_t n = count < size_ ? count : size_;
    if (n == 0) return 0;
    std::memcpy(to, front(), n);
    size_ = static_cast<uint16_t>(size_ - n);
    return n;
  }

  // Holds the count bytes at `from` in front of those still held. False
  // only when the buffer cannot be obtained.
  // REQUIRES: size() + count <= kCapacity; `from` does not point into the held bytes.
  bool put_back(const uint8_t* from, uint16_t count) {
    assert(static_cast<uint32_t>(size_) + count <= kCapacity);
    if (count == 0) return true;
    if (!buffer_) {
      buffer_.reset(new (std::nothrow) uint8_t[kCapacity]);
      if (!buffer_) return false;
    }
    size_ = static_cast<uint16_t>(size_ + count);
    std::memcpy(front(), from, count);
    return true;
  }

 private:
  // The held bytes lie at the end of the buffer, so that bytes put back
  // go in front of them without moving them.
  uint8_t* front() const { return buffer_.get() + (kCapacity - size_); }

  std::unique_ptr<uint8_t[]> buffer_;
  uint16_t size_ = 0;
};

}  // namespace engine
