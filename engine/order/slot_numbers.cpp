/*
 * A scan over the descriptors picks one of two packed forms, and the reader rebuilds the pairs by
 * adding up from the first one. Both sides must take the number difference before the address
 * difference, since nothing in the bytes tells them apart.
 */
#include "engine/order/slot_numbers.h"

#include <cassert>

#include "engine/core/descriptor.h"

namespace engine {
namespace {

// The low seven bits go first, and a set top bit says that more follow: 300 becomes 0xAC 0x02. A
// difference of -1 wraps to 0xFFFFFFFF and takes five bytes.
void put_number(std::vector<uint8_t>& out, uint32_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}

uint32_t get_number(const std::vector<uint8_t>& in, size_t& at) {
  uint32_t v = 0;
  for (int shift = 0;; shift += 7) {
    assert(at < in.size());
    const uint8_t b = in[at++];
    v |= static_cast<uint32_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return v;
  }
}

}  // namespace

slot_numbers slot_numbers::of_descriptors(const uint8_t* descriptors, uint32_t count) {
  slot_numbers n;
  n.count_ = count;
  if (count == 0) return n;
  n.first_rrn_ = d_rrn(descriptors);
  n.first_rba_ = d_rba(descriptors);
  // The first two entries alone set the step; a falling address wraps modulo 2^32 and still adds
  // up in the reader. A single entry stays regular with step 0.
  if (count > 1) n.step_ = d_rba(descriptors + kDescriptorSize) - n.first_rba_;
  for (uint32_t i = 1; i < count && n.regular_; ++i) {
    const uint8_t* d = descriptors + static_cast<size_t>(i) * kDescriptorSize;
    n.regular_ = d_rrn(d) == n.first_rrn_ + i && d_rba(d) == n.first_rba_ + i * n.step_;
  }
  if (n.regular_) return n;
  n.deltas_.reserve(static_cast<size_t>(count) * 2);
  for (uint32_t i = 1; i < count; ++i) {
    const uint8_t* d = descriptors + static_cast<size_t>(i) * kDescriptorSize;
    const uint8_t* before = d - kDescriptorSize;
    put_number(n.deltas_, d_rrn(d) - d_rrn(before));
    put_number(n.deltas_, d_rba(d) - d_rba(before));
  }
  // held_bytes() reports capacity, so spare room would count as held.
  n.deltas_.shrink_to_fit();
  return n;
}

void slot_numbers::reader::next(uint32_t& rrn, uint32_t& rba) {
  const slot_numbers& n = *numbers_;
  assert(taken_ < n.count_);
  if (taken_ == 0) {
    rrn_ = n.first_rrn_;
    rba_ = n.first_rba_;
  } else if (n.regular_) {
    rrn_ += 1;
    rba_ += n.step_;
  } else {
    rrn_ += get_number(n.deltas_, at_);
    rba_ += get_number(n.deltas_, at_);
  }
  ++taken_;
  rrn = rrn_;
  rba = rba_;
}

}  // namespace engine
