#include "platform/block_pool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <new>

namespace dos {

namespace {

size_t page_size() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

// Fresh memory for `blocks` blocks and `rest` bytes (whole pages) behind
// them, at a multiple of kBlock; the blocks for huge pages.
uint8_t* map_aligned(size_t blocks, size_t rest) {
  constexpr size_t block = block_pool::kBlock;
  const size_t length = blocks * block + rest;
  void* p = mmap(nullptr, length + block, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  auto* const mapped = static_cast<uint8_t*>(p);
  const auto at = reinterpret_cast<uintptr_t>(mapped);
  uint8_t* const start = mapped + (block - at % block) % block;
  const auto head = static_cast<size_t>(start - mapped);
  if (head != 0) munmap(mapped, head);
  if (block - head != 0) munmap(start + length, block - head);
#if defined(MADV_HUGEPAGE)
  // Advice only: without huge pages the blocks work the same.
  if (blocks > 0) madvise(start, blocks * block, MADV_HUGEPAGE);
#endif
  return start;
}

}  // namespace

block_pool::~block_pool() {
  assert(out_ == 0);  // every span is back
  for (uint8_t* b : free_) munmap(b, kBlock);
}

uint8_t* block_pool::take(size_t blocks) {
  assert(blocks > 0);
  return take_span(blocks, 0);
}

uint8_t* block_pool::take_exact(size_t bytes) {
  assert(bytes > 0);
  const size_t page = page_size();
  const size_t rest = (bytes % kBlock + page - 1) / page * page;
  return take_span(bytes / kBlock, rest);
}

void block_pool::give_back_exact(uint8_t* span, size_t bytes) {
  assert(bytes > 0);
  const size_t page = page_size();
  const size_t rest = (bytes % kBlock + page - 1) / page * page;
  if (bytes >= kBlock) give_back(span, bytes / kBlock);
  if (rest != 0) munmap(span + bytes / kBlock * kBlock, rest);
}

uint8_t* block_pool::take_span(size_t blocks, size_t rest) {
  std::vector<uint8_t*> reused;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t n = std::min(blocks, free_.size());
    // Room on the free list for every block there is: give_back() (on a
    // worker, or in a destructor) then never fails on memory.
    free_.reserve(mapped_ + blocks - n);
    reused.assign(free_.end() - static_cast<ptrdiff_t>(n), free_.end());
    free_.resize(free_.size() - n);
    mapped_ += blocks - n;
    out_ += blocks;
  }
  // Blocks that lie behind each other already (a span given back and
  // taken again) stay where they are.
  if (rest == 0 && reused.size() == blocks) {
    size_t k = 1;
    while (k < blocks && reused[k] == reused[0] + k * kBlock) ++k;
    if (k == blocks) return reused[0];
  }
  uint8_t* span = nullptr;
  size_t moved = 0;
  try {
    // The span's window is fresh memory; the free blocks are moved over
    // its first places (mremap replaces what lies there, untouched).
    span = map_aligned(blocks, rest);
    for (; moved < reused.size(); ++moved) {
      void* to = span + moved * kBlock;
      if (mremap(reused[moved], kBlock, kBlock, MREMAP_MAYMOVE | MREMAP_FIXED, to) == MAP_FAILED)
        throw std::bad_alloc();
    }
  } catch (const std::bad_alloc&) {
    // What was moved is part of the window, which goes back to the system
    // beside the blocks not moved: the pool then holds fewer blocks.
    if (span != nullptr) munmap(span, blocks * kBlock + rest);
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t k = moved; k < reused.size(); ++k) free_.push_back(reused[k]);
    mapped_ -= blocks - reused.size() + moved;
    out_ -= blocks;
    throw;
  }
  return span;
}

void block_pool::give_back(uint8_t* span, size_t blocks) {
  assert(span != nullptr && blocks > 0 && reinterpret_cast<uintptr_t>(span) % kBlock == 0);
  std::lock_guard<std::mutex> lock(mutex_);
  assert(out_ >= blocks);
  out_ -= blocks;
  assert(free_.size() + blocks <= free_.capacity());  // reserved by take()
  for (size_t k = 0; k < blocks; ++k) free_.push_back(span + k * kBlock);
}

void block_pool::release_free() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (uint8_t* b : free_) munmap(b, kBlock);
  mapped_ -= free_.size();
  free_.clear();
}

size_t block_pool::mapped_blocks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mapped_;
}

size_t block_pool::free_blocks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return free_.size();
}

}  // namespace dos
