// Sort area layout, in paragraphs of 16 bytes.
//
// F = largest free block (learned by asking for 65,535 paragraphs);
// S = F, or F - 1,500 when F >= 6,250. Output buffer B = min(S/8, 4095);
// R = S - B; d = record_length + 16 (32 for variable-length records);
// descriptors D = min(16 * (R/d + 1), 4095); record chunks C = R - D cut
// into chunks of 4,095 paragraphs, the last taking the rest; the descriptor
// table follows the chunks. B + C + D = S, in that order, without gaps.
#include "engine/sort_area.h"

#include <algorithm>

namespace engine {

bool allocate_sort_area(engine_state& st) {
  uint16_t segment = 0;
  uint16_t largest = 0;
  if (st.dos->allocate(0xFFFF, segment, largest)) {
    st.dos->release(segment);
    return fail(st, status::kMemoryProbeGranted);
  }
  const uint32_t f = largest;
  if (f <= 10) return fail(st, status::kNoMemory);
  if (f < 600) return fail(st, status::kTooLittleMemory);
  const uint32_t s = f >= 6250 ? f - 1500 : f;
  if (!st.dos->allocate(static_cast<uint16_t>(s), segment, largest)) return fail(st, status::kNoMemory);
  st.area_segment = segment;
  st.area_base = st.dos->address(segment);
  st.memory_source = 3;

  const uint32_t b = std::min<uint32_t>(s / 8, 4095);
  st.output_buffer_size = static_cast<uint16_t>(16 * b);
  st.output_buffer_fill = 0;
  const uint32_t r = s - b;
  const uint32_t d = st.record_length != 0 ? st.record_length + 16u : 32u;
  const uint32_t descriptors = std::min<uint32_t>(16 * (r / d + 1), 4095);
  const uint32_t c = r - descriptors;

  uint32_t next = segment + b;
  uint32_t left = c;
  st.chunk_count = 0;
  while (left > 0 && st.chunk_count < 10) {
    const uint32_t size = std::min<uint32_t>(left, 4095);
    st.chunk_segment[st.chunk_count] = static_cast<uint16_t>(next);
    st.chunk_paragraphs[st.chunk_count] = static_cast<uint16_t>(size);
    ++st.chunk_count;
    next += size;
    left -= size;
  }
  st.descriptor_segment = static_cast<uint16_t>(segment + b + c);
  st.descriptor_capacity = static_cast<uint16_t>(16 * descriptors);
  return true;
}

}  // namespace engine
