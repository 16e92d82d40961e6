// large_block: a block of memory for bulk data (the runs a sort keeps in
// memory), mapped on its own so that it goes back to the system when it
// is freed.
//
// A block of kHugePage bytes or more starts at a multiple of kHugePage and
// is marked for huge pages (madvise MADV_HUGEPAGE): one page fault maps
// 2 MB instead of 4 KB, and the merges that walk the block miss the TLB
// far less often. Where the system offers no huge pages (or refuses the
// advice) the block is an ordinary mapping and works the same. Its length
// is not rounded up, so the block holds no more resident memory than its
// bytes touched. The bytes start as zeros. A block that cannot be mapped
// throws std::bad_alloc, as new does. (Built with AddressSanitizer, a
// block comes from new instead, for the sanitizer's bounds.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace dos {

class large_block {
 public:
  static constexpr size_t kHugePage = size_t{2} << 20;

  large_block() = default;
  explicit large_block(size_t bytes);
  ~large_block() { reset(); }
  large_block(large_block&& other) noexcept
      : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  large_block& operator=(large_block&& other) noexcept {
    if (this != &other) {
      reset();
      bytes_ = std::exchange(other.bytes_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  large_block(const large_block&) = delete;
  large_block& operator=(const large_block&) = delete;

  uint8_t* get() const { return bytes_; }
  size_t size() const { return size_; }
  // Unmaps the block (a block of no bytes is left).
  void reset();

 private:
  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
};

}  // namespace dos
