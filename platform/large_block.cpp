#include "platform/large_block.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

// Under AddressSanitizer a block comes from new, so that the sanitizer
// sees every access past its end.
#if defined(__SANITIZE_ADDRESS__)
#define SORTRUN_BLOCKS_FROM_NEW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SORTRUN_BLOCKS_FROM_NEW 1
#endif
#endif

namespace dos {

namespace {

uint8_t* map(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return static_cast<uint8_t*>(p);
}

}  // namespace

large_block::large_block(size_t bytes) {
  if (bytes == 0) return;
#if defined(SORTRUN_BLOCKS_FROM_NEW)
  bytes_ = new uint8_t[bytes]();
  size_ = bytes;
  return;
#endif
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t length = (bytes + page - 1) / page * page;
  if (length < kHugePage) {
    bytes_ = map(length);
    size_ = bytes;
    return;
  }
  // Map a huge page more than needed and give back what lies before the
  // first multiple of kHugePage and behind the block's end.
  if (length > SIZE_MAX - kHugePage) throw std::bad_alloc();
  uint8_t* const mapped = map(length + kHugePage);
  const auto at = reinterpret_cast<uintptr_t>(mapped);
  uint8_t* const start = mapped + ((kHugePage - at % kHugePage) % kHugePage);
  const auto head = static_cast<size_t>(start - mapped);
  if (head != 0) munmap(mapped, head);
  const size_t tail = kHugePage - head;
  if (tail != 0) munmap(start + length, tail);
#if defined(MADV_HUGEPAGE)
  madvise(start, length, MADV_HUGEPAGE);  // advice only: without huge pages the block works the same
#endif
  bytes_ = start;
  size_ = bytes;
}

void large_block::reset() {
  if (bytes_ == nullptr) return;
#if defined(SORTRUN_BLOCKS_FROM_NEW)
  delete[] bytes_;
  bytes_ = nullptr;
  size_ = 0;
  return;
#endif
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  munmap(bytes_, (size_ + page - 1) / page * page);
  bytes_ = nullptr;
  size_ = 0;
}

}  // namespace dos
