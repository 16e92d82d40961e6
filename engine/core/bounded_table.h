// A table of at most Capacity entries with its count: the shape of the key,
// condition and output-record tables.
//
// The count can never exceed the capacity (set_count refuses a larger one
// and keeps the old count), so a reader walks entries [0, size()) without
// checking it again. A statement fills the entries one by one with at()
// and stores the count last, once it has ended successfully, so that a
// failed statement leaves the count it found.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace engine {

template <typename Entry, uint16_t Capacity>
class bounded_table {
 public:
  static constexpr uint16_t capacity = Capacity;

  uint16_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // Entry i of the storage, in use or not; REQUIRES: i below the capacity.
  Entry& at(size_t i) {
    assert(i < Capacity);
    return entries_[i];
  }
  const Entry& at(size_t i) const {
    assert(i < Capacity);
    return entries_[i];
  }
  // Entry i in use; REQUIRES: i below the count.
  const Entry& operator[](size_t i) const {
    assert(i < count_);
    return entries_[i];
  }

  // Entries in use.
  const Entry* begin() const { return entries_.data(); }
  const Entry* end() const { return entries_.data() + count_; }

  // False, and the count unchanged, when n exceeds the capacity.
  bool set_count(uint16_t n) {
    if (n > Capacity) return false;
    count_ = n;
    return true;
  }

  void clear() {
    entries_ = {};
    count_ = 0;
  }

 private:
  std::array<Entry, Capacity> entries_{};
  uint16_t count_ = 0;
};

}  // namespace engine
