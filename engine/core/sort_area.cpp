/*
 * Claims one DOS memory block and cuts it into the parts a run works in, then hands it back at the
 * end. Sizes are counted in 16-byte paragraphs throughout, and `area` is written only after DOS
 * has granted the block, so a failed allocation leaves it untouched. `source` links the two
 * functions: allocation sets it and release reads it to learn whether there is anything to give
 * back.
 */
#include "engine/core/sort_area.h"

#include <algorithm>

#include "engine/core/status_codes.h"

namespace engine {

namespace {

constexpr uint16_t kProbeParagraphs = 0xFFFF;  // more than the services can ever grant
constexpr uint32_t kUnusableBlock = 10;        // a free block this small is no memory at all
constexpr uint32_t kSmallestArea = 600;        // 9,600 bytes
constexpr uint32_t kLeaveFreeFrom = 6250;      // from 100,000 bytes on ...
constexpr uint32_t kLeftFree = 1500;           // ... 24,000 bytes stay free
constexpr uint32_t kVariableRecordEstimate = 16;

}  // namespace

bool allocate_sort_area(dos::services& dos, const run_settings& settings, sort_area& area,
                        run_status& status) {
  uint16_t segment = 0;
  uint16_t largest = 0;
  if (dos.allocate(kProbeParagraphs, segment, largest)) {
    dos.release(segment);
    return fail(status, status::kMemoryProbeGranted);
  }
  const uint32_t f = largest;
  if (f <= kUnusableBlock) return fail(status, status::kNoMemory);
  if (f < kSmallestArea) return fail(status, status::kTooLittleMemory);
  // 6,249 free paragraphs are taken whole, while 6,250 give an area of 4,750.
  const uint32_t s = f >= kLeaveFreeFrom ? f - kLeftFree : f;
  if (!dos.allocate(static_cast<uint16_t>(s), segment, largest)) return fail(status, status::kNoMemory);
  area.area_segment = segment;
  area.base = dos.address(segment);
  area.source = memory_source::dos;

  const uint32_t b = std::min<uint32_t>(s / 8, kMaxPartParagraphs);
  area.output_buffer_size = static_cast<uint16_t>(b * kParagraphBytes);
  const uint32_t r = s - b;
  const uint32_t record = settings.record_length != 0 ? settings.record_length : kVariableRecordEstimate;
  const uint32_t slot = record + kDescriptorBytes;
  // `r` counts paragraphs and `slot` bytes, hence the factor 16. A descriptor fills one paragraph,
  // so the count comes straight off `r`. With s = 8,000 and records of 100 bytes, b is 1,000 and r
  // 7,000; 7,000 / 116 gives 60, so 61 * 16 = 976 descriptors, and 6,024 paragraphs remain for
  // chunks of 4,095 and 1,929.
  const uint32_t descriptors = std::min<uint32_t>(16 * (r / slot + 1), kMaxPassRecords);
  const uint32_t c = r - descriptors;

  uint32_t next = segment + b;
  uint32_t left = c;
  uint16_t count = 0;
  while (left > 0 && count < kMaxChunks) {
    const uint32_t size = std::min<uint32_t>(left, kMaxPartParagraphs);
    area.chunks.at(count) = {static_cast<uint16_t>(next), static_cast<uint16_t>(size)};
    ++count;
    next += size;
    left -= size;
  }
  area.chunks.set_count(count);
  area.descriptor_segment = static_cast<uint16_t>(segment + b + c);
  area.descriptor_capacity = static_cast<uint16_t>(descriptors * kDescriptorBytes);
  return true;
}

bool release_sort_area(dos::services& dos, sort_area& area) {
  // An area that was never allocated, or is already released, counts as success. If DOS refuses,
  // `source` stays set, so the area still counts as held.
  if (area.source != memory_source::dos) return true;
  if (!dos.release(area.area_segment)) return false;
  area.source = memory_source::none;
  return true;
}

}  // namespace engine
