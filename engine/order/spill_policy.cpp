#include "engine/order/spill_policy.h"

#include <algorithm>

namespace engine {

namespace {

constexpr uint64_t kLeastBudget = 64 * 1024;
constexpr size_t kLeastBlock = 4096;
constexpr size_t kMostBlock = size_t{1} << 20;
constexpr size_t kLeastWriteBuffer = 64 * 1024;
constexpr size_t kMostWriteBuffer = size_t{4} << 20;
constexpr uint32_t kLeastFanIn = 8;
constexpr uint32_t kMostFanIn = 512;
constexpr size_t kLeastRunBlock = size_t{1} << 20;
// (Small blocks empty out sooner once their passes are merged, and serve
// again; a huge page is the least that is worth it.)
constexpr size_t kMostRunBlock = size_t{2} << 20;
// Read blocks of temporary files that a merge may have beyond the budget.
constexpr uint64_t kReadBlockOverdraft = uint64_t{16} << 20;

}  // namespace

spill_policy::spill_policy(uint64_t memory_bytes, uint32_t open_file_room)
    : budget_(std::max(memory_bytes, kLeastBudget)),
      fan_in_(
          static_cast<uint32_t>(std::clamp<uint64_t>(budget_ / (2 * kLeastBlock), kLeastFanIn, kMostFanIn))),
      most_files_(open_file_room == 0 ? UINT32_MAX : std::max<uint32_t>(2, open_file_room / 2)) {
  // A merge reads its files and writes one more.
  fan_in_ = std::max<uint32_t>(2, std::min(fan_in_, most_files_));
}

size_t spill_policy::run_block() const {
  return std::clamp<size_t>(static_cast<size_t>(budget_ / 8), kLeastRunBlock, kMostRunBlock);
}

size_t spill_policy::write_buffer() const {
  return std::clamp<size_t>(static_cast<size_t>(budget_ / 8), kLeastWriteBuffer, kMostWriteBuffer);
}

size_t spill_policy::read_block(size_t files, uint64_t room) const {
  if (files == 0) return 0;
  return std::clamp<size_t>(static_cast<size_t>(std::max(room, kReadBlockOverdraft) / files), kLeastBlock,
                            kMostBlock);
}

size_t spill_policy::merged_end(const std::vector<kept_group>& groups, size_t first, size_t end,
                                uint32_t merged_passes) const {
  size_t merged = first;
  while (merged < end && groups[merged].end_pass() <= merged_passes) ++merged;
  return merged;
}

bool spill_policy::next_consolidation(const std::vector<kept_group>& groups, uint32_t merged_passes,
                                      size_t& begin, size_t& end) const {
  end = 0;
  while (end < groups.size() && groups[end].is_file() && groups[end].end_pass() <= merged_passes) ++end;
  if (end == 0) return false;
  const uint32_t level = groups[end - 1].stored().level;
  begin = end - 1;
  while (begin > 0 && groups[begin - 1].stored().level == level) --begin;
  if (end - begin >= fan_in_) return true;
  // Too many files open for the descriptors: the last ones that may be
  // merged are, whatever their levels (they are consecutive passes).
  size_t files = 0;
  for (const kept_group& g : groups) files += g.is_file() ? 1 : 0;
  if (files < most_files_ || end < 2) return false;
  begin = end - std::min<size_t>(end, fan_in_);
  return true;
}

}  // namespace engine
