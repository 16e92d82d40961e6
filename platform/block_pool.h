// block_pool: bulk memory in blocks of one size (a huge page each),
// recycled through a free list rather than given back to the system.
//
// take(n) hands out a span of n blocks at consecutive addresses. It is
// made of blocks from the free list first: each is moved into place by
// its page tables (mremap), so its pages, touched before, stay what they
// are and are neither copied nor faulted in again; only the blocks the
// free list lacks are new (marked for huge pages, zeros until touched).
// give_back() puts every block of a span on the free list, from any
// thread. Nothing goes back to the system before the pool goes (or
// release_free() is called, once the run has no more use for the free
// blocks), so that a run that frees and takes memory over and over
// (passes, merged runs, the parts of a merge) touches every page once. A span for a run that lives
// long (take_exact) ends where its bytes do: its whole blocks come from
// the pool, and what lies behind the last of them, less than a block, is
// memory of its own in small pages, given back to the system with the
// span, so that the span holds no resident memory beyond its bytes. The pool goes last: every
// span must be back by then (asserted). A span's bytes are what its
// blocks held before (zeros only for new ones). Spans that cannot be
// mapped throw std::bad_alloc, as new does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace dos {

class block_pool {
 public:
  static constexpr size_t kBlock = size_t{2} << 20;  // a huge page

  block_pool() = default;
  ~block_pool();
  block_pool(const block_pool&) = delete;
  block_pool& operator=(const block_pool&) = delete;

  // The blocks a span of `bytes` bytes takes (at least one).
  static size_t blocks_for(size_t bytes) { return bytes <= kBlock ? 1 : (bytes + kBlock - 1) / kBlock; }

  // A span of `blocks` (at least one) blocks.
  uint8_t* take(size_t blocks);
  // A span that take(blocks) handed out goes to the free list.
  void give_back(uint8_t* span, size_t blocks);
  // A span of `bytes` (at least one) bytes, and its return.
  uint8_t* take_exact(size_t bytes);
  void give_back_exact(uint8_t* span, size_t bytes);

  // The blocks on the free list go back to the system: for the phase of a
  // run after which no more passes, runs or merges in memory come, only
  // the merges of the end, which take what they need.
  void release_free();

  // Blocks the pool holds (in spans or on the free list), and those on the
  // free list.
  size_t mapped_blocks() const;
  size_t free_blocks() const;

 private:
  // A span of `blocks` blocks with `rest` bytes behind them.
  uint8_t* take_span(size_t blocks, size_t rest);

  mutable std::mutex mutex_;
  std::vector<uint8_t*> free_;
  size_t mapped_ = 0;
  size_t out_ = 0;  // blocks in spans handed out
};

// A span of a pool held by its owner and given back when the owner goes.
class pool_span {
 public:
  pool_span() = default;
  // Whole blocks for `bytes`.
  pool_span(block_pool& pool, size_t bytes)
      : pool_(&pool), blocks_(block_pool::blocks_for(bytes)), bytes_(pool.take(blocks_)) {}
  // Exactly `bytes` (take_exact).
  static pool_span exact(block_pool& pool, size_t bytes) {
    pool_span span;
    span.bytes_ = pool.take_exact(bytes);
    span.pool_ = &pool;
    span.exact_ = bytes;
    return span;
  }
  ~pool_span() { reset(); }
  pool_span(pool_span&& other) noexcept
      : pool_(std::exchange(other.pool_, nullptr)),
        blocks_(std::exchange(other.blocks_, 0)),
        exact_(std::exchange(other.exact_, 0)),
        bytes_(std::exchange(other.bytes_, nullptr)) {}
  pool_span& operator=(pool_span&& other) noexcept {
    if (this != &other) {
      reset();
      pool_ = std::exchange(other.pool_, nullptr);
      blocks_ = std::exchange(other.blocks_, 0);
      exact_ = std::exchange(other.exact_, 0);
      bytes_ = std::exchange(other.bytes_, nullptr);
    }
    return *this;
  }
  pool_span(const pool_span&) = delete;
  pool_span& operator=(const pool_span&) = delete;

  uint8_t* get() const { return bytes_; }
  // The bytes the span holds: its blocks' whole length, or its exact one.
  size_t capacity() const { return exact_ != 0 ? exact_ : blocks_ * block_pool::kBlock; }
  void reset() {
    if (bytes_ != nullptr && exact_ != 0) pool_->give_back_exact(bytes_, exact_);
    else if (bytes_ != nullptr) pool_->give_back(bytes_, blocks_);
    pool_ = nullptr;
    blocks_ = 0;
    exact_ = 0;
    bytes_ = nullptr;
  }

 private:
  block_pool* pool_ = nullptr;
  size_t blocks_ = 0;
  size_t exact_ = 0;  // of an exact span: its bytes
  uint8_t* bytes_ = nullptr;
};

}  // namespace dos
