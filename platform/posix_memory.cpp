// The POSIX services' memory: one arena of the configured free
// paragraphs, handed out first-fit in 16-byte paragraphs.
#include <algorithm>
#include <cstdint>

#include "platform/posix_dos.h"

namespace dos {

// Free memory is not recorded anywhere: it is the gaps between the entries of blocks_, so a
// release merges neighbouring gaps by itself. largest_free and allocate walk these gaps from
// kArenaBase upwards, and allocate inserts where it stopped, which keeps the order by segment that
// the subtractions need. The bytes are created, zeroed, when an allocation first succeeds or an
// address is first asked for.
uint16_t posix_services::largest_free() const {
  uint32_t cursor = kArenaBase;
  uint32_t best = 0;
  for (const block& b : blocks_) {
    best = std::max<uint32_t>(best, b.segment - cursor);
    cursor = static_cast<uint32_t>(b.segment) + b.paragraphs;
  }
  best = std::max<uint32_t>(best, kArenaBase + free_paragraphs_ - cursor);
  return static_cast<uint16_t>(best);
}

bool posix_services::allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
  largest = largest_free();
  if (paragraphs == 0 || paragraphs > largest) return false;
  if (arena_.empty()) arena_.assign(static_cast<size_t>(free_paragraphs_) * 16, 0);
  uint32_t cursor = kArenaBase;
  size_t at = 0;
  for (; at < blocks_.size(); ++at) {
    // The check against largest guarantees a fit: if no gap before a block is wide enough, the
    // loop ends with cursor behind the last block, where the remaining tail is.
    if (blocks_[at].segment - cursor >= paragraphs) break;
    cursor = static_cast<uint32_t>(blocks_[at].segment) + blocks_[at].paragraphs;
  }
  segment = static_cast<uint16_t>(cursor);
  blocks_.insert(blocks_.begin() + static_cast<long>(at), block{segment, paragraphs});
  return true;
}

bool posix_services::release(uint16_t segment) {
  for (size_t i = 0; i < blocks_.size(); ++i)
    if (blocks_[i].segment == segment) {
      blocks_.erase(blocks_.begin() + static_cast<long>(i));
      return true;
    }
  return false;
}

uint8_t* posix_services::address(uint16_t segment) {
  if (arena_.empty()) arena_.assign(static_cast<size_t>(free_paragraphs_) * 16, 0);
  if (segment < kArenaBase) return arena_.data();
  return arena_.data() + static_cast<size_t>(segment - kArenaBase) * 16;
}

}  // namespace dos
