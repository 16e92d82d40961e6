// Sort area layout and its memory edge cases.
#include "engine/core/sort_area.h"

#include <string>

#include "engine/core/status_codes.h"
#include "tests/support/state_builder.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::engine_rig;

struct layout_case {
  uint16_t free_paragraphs;
  uint16_t record_length;
  uint16_t buffer_bytes;
  uint16_t chunk_count;
  uint16_t last_chunk;
  uint16_t descriptor_bytes;
  uint32_t taken;  // S
};

class SortArea : public ::testing::TestWithParam<layout_case> {};

TEST_P(SortArea, LaysOutBufferChunksAndDescriptors) {
  const layout_case c = GetParam();
  engine_rig rig(c.free_paragraphs);
  ASSERT_TRUE(rig.init_ok);
  rig.settings().record_length(c.record_length);
  ASSERT_TRUE(rig.allocate());
  const engine::engine_state& st = rig.st;
  EXPECT_EQ(st.area.source, engine::memory_source::dos);
  EXPECT_EQ(st.area.output_buffer_size, c.buffer_bytes);
  EXPECT_EQ(st.area.chunks.size(), c.chunk_count);
  EXPECT_EQ(st.area.chunks[st.area.chunks.size() - 1].paragraphs, c.last_chunk);
  EXPECT_EQ(st.area.descriptor_capacity, c.descriptor_bytes);
  // Output buffer, chunks and descriptor table fill S without gaps.
  uint32_t next = st.area.area_segment + st.area.output_buffer_size / 16;
  uint32_t chunks = 0;
  for (uint16_t i = 0; i < st.area.chunks.size(); ++i) {
    EXPECT_EQ(st.area.chunks[i].segment, next);
    EXPECT_LE(st.area.chunks[i].paragraphs, 4095);
    if (i + 1 < st.area.chunks.size()) {
      EXPECT_EQ(st.area.chunks[i].paragraphs, 4095);
    }
    next += st.area.chunks[i].paragraphs;
    chunks += st.area.chunks[i].paragraphs;
  }
  EXPECT_EQ(st.area.descriptor_segment, next);
  EXPECT_EQ(st.area.output_buffer_size / 16 + chunks + st.area.descriptor_capacity / 16, c.taken);
  // The rest stays free for others.
  uint16_t seg = 0, largest = 0;
  EXPECT_FALSE(rig.services.allocate(0xFFFF, seg, largest));
  EXPECT_EQ(largest, c.free_paragraphs - c.taken);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SortArea,
                         ::testing::Values(
                             // S = 30,000 with 138-byte records: B 3,750, D 2,736, C 23,514 in six chunks.
                             layout_case{31500, 138, 60000, 6, 3039, 2736 * 16, 30000},
                             // The same S for variable-length records: D reaches its limit of 4,095.
                             layout_case{31500, 0, 60000, 6, 22155 - 5 * 4095, 4095 * 16, 30000},
                             // The smallest usable block: B = 75 (1,200 bytes).
                             layout_case{600, 0, 1200, 1, 525 - 272, 272 * 16, 600},
                             // 1-byte records in the smallest block: 29 chunk paragraphs.
                             layout_case{600, 1, 1200, 1, 29, 496 * 16, 600},
                             // Below 6,250 the whole block is taken; from 6,250 on, 1,500 stay free.
                             layout_case{6249, 80, 781 * 16, 2, 6249 - 781 - 16 * (5468 / 96 + 1) - 4095,
                                         16 * (5468 / 96 + 1) * 16, 6249},
                             layout_case{6250, 80, 593 * 16, 1, 4750 - 593 - 16 * (4157 / 96 + 1),
                                         16 * (4157 / 96 + 1) * 16, 4750},
                             // The largest output buffer needs S >= 32,760, a free block of 34,260.
                             layout_case{34260, 80, 65520, 6, 4095, 4095 * 16, 32760},
                             layout_case{34259, 80, 4094 * 16, 6, 4095, 4095 * 16, 32759},
                             // The default block: ten full chunks for the longest records.
                             layout_case{46561, 65535, 65520, 10, 4095, 16 * 16, 45061}),
                         [](const ::testing::TestParamInfo<layout_case>& row) {
                           return "free" + std::to_string(row.param.free_paragraphs) + "_record" +
                                  std::to_string(row.param.record_length);
                         });

struct failure_case {
  uint16_t free_paragraphs;
  uint16_t status;
};

TEST(SortAreaFailures, TooLittleMemory) {
  const failure_case cases[] = {{0, 222}, {10, 222}, {11, 225}, {599, 225}};
  for (const failure_case& c : cases) {
    engine_rig rig(c.free_paragraphs);
    ASSERT_TRUE(rig.init_ok);
    EXPECT_FALSE(rig.allocate()) << c.free_paragraphs;
    EXPECT_EQ(rig.st.status.code, c.status) << c.free_paragraphs;
    EXPECT_EQ(rig.st.area.source, engine::memory_source::none);
  }
}

TEST(SortAreaFailures, ProbeGrantedAndAllocationRefused) {
  {
    engine_rig rig;
    rig.services.grant_memory_probe();
    EXPECT_FALSE(rig.allocate());
    EXPECT_EQ(rig.st.status.code, engine::status::kMemoryProbeGranted);
  }
  {
    engine_rig rig;
    rig.services.fail_nth(dos::service_call::allocate, 2);
    EXPECT_FALSE(rig.allocate());
    EXPECT_EQ(rig.st.status.code, engine::status::kNoMemory);
  }
}

}  // namespace
