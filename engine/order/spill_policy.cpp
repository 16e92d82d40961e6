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
// (More would only share the overdraft in smaller blocks.)
constexpr unsigned kMostFileMergesAtOnce = 4;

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
  // With little room left, 64 files get 16 MiB / 64 = 256 KiB each; 8 files would get 2 MiB and
  // are cut to 1 MiB.
  return std::clamp<size_t>(static_cast<size_t>(std::max(room, kReadBlockOverdraft) / files), kLeastBlock,
                            kMostBlock);
}

unsigned spill_policy::file_merges_at_once(unsigned workers) const {
  return std::clamp(workers / 2, 1u, kMostFileMergesAtOnce);
}

size_t spill_policy::read_block_at_once(size_t files, unsigned at_once, uint64_t room) const {
  if (files == 0) return 0;
  const uint64_t share = std::max(room, kReadBlockOverdraft) / std::max(at_once, 1u);
  return std::clamp<size_t>(static_cast<size_t>(share / files), kLeastBlock, kMostBlock);
}

size_t spill_policy::merged_end(const std::vector<kept_group>& groups, size_t first, size_t end,
                                uint32_t merged_passes) const {
  size_t merged = first;
  while (merged < end && groups[merged].end_pass() <= merged_passes) ++merged;
  return merged;
}

bool spill_policy::next_consolidation(const std::vector<kept_group>& groups, uint32_t merged_passes,
                                      size_t& begin, size_t& end, const busy_file& busy) const {
  const auto is_busy = [&busy](const kept_group& g) { return busy && busy(g); };
  // The leading files that may be merged: those of passes the cascade has merged.
  size_t limit = 0;
  while (limit < groups.size() && groups[limit].is_file() && groups[limit].end_pass() <= merged_passes)
    ++limit;
  // Each stretch of files of one level that no merge is writing, oldest
  // first: one of fan_in or more is merged whole.
  for (size_t b = 0; b < limit;) {
    if (is_busy(groups[b])) {
      ++b;
      continue;
    }
    const uint32_t level = groups[b].stored().level;
    size_t e = b + 1;
    while (e < limit && !is_busy(groups[e]) && groups[e].stored().level == level) ++e;
    if (e - b >= fan_in_) {
      begin = b;
      end = e;
      return true;
    }
    b = e;
  }
  // Too many files open for the descriptors: the last ones that may be
  // merged are, whatever their levels (they are consecutive passes).
  if (!too_many_files(groups)) return false;
  for (size_t e = limit; e > 0; --e) {
    if (is_busy(groups[e - 1])) continue;
    size_t b = e - 1;
    while (b > 0 && e - b < fan_in_ && !is_busy(groups[b - 1])) --b;
    if (e - b < 2) continue;
    begin = b;
    end = e;
    return true;
  }
  return false;
}

bool spill_policy::too_many_files(const std::vector<kept_group>& groups) const {
  size_t files = 0;
  for (const kept_group& g : groups) files += g.is_file() ? 1 : 0;
  return files >= most_files_;
}

}  // namespace engine
