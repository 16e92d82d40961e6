// The sort area: one block of memory per run, cut into the output buffer,
// up to ten record chunks and the descriptor table, in that order and
// without gaps.
//
// allocate_sort_area learns the largest free block F by asking for more
// than can be granted, takes S = F (or F - 1,500 paragraphs when F is at
// least 6,250, leaving room for others) and lays it out: output buffer
// B = S / 8 paragraphs (at most 4,095); of the rest R, one descriptor per
// expected record (R / (record length + 16), variable-length records
// counted as 16 bytes, plus one, rounded up to 16, at most 4,095); the
// remaining paragraphs become record chunks of at most 4,095 each. The
// layout is fixed for the whole run, the merge included, and read through
// const references by every phase after the allocation; only the
// total-order schedule moves `base` to blocks of the same layout between
// passes, and back before anything else sees it. Failures: 222
// (F of 10 paragraphs or less, or S refused), 225 (F below 600), 316 (the
// probe granted).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/bounded_table.h"
#include "engine/core/limits.h"
#include "engine/core/run_status.h"
#include "engine/core/settings.h"
#include "platform/dos.h"

namespace engine {

struct record_chunk {
  uint16_t segment = 0;
  uint16_t paragraphs = 0;
  uint32_t bytes() const { return static_cast<uint32_t>(paragraphs) * kParagraphBytes; }
};

// Where the area came from, which tells the clean-up what to give back.
enum class memory_source : uint8_t { none = 0, dos = 3 };

struct sort_area {
  memory_source source = memory_source::none;
  uint16_t area_segment = 0;
  // Host address of area_segment: the block from the DOS services, or,
  // while the total-order schedule hands filled blocks to its workers, a
  // block of the same layout (pass_sorter.h).
  uint8_t* base = nullptr;
  uint16_t output_buffer_size = 0;
  bounded_table<record_chunk, kMaxChunks> chunks;
  uint16_t descriptor_segment = 0;
  uint16_t descriptor_capacity = 0;  // bytes, a multiple of 16

  // Host address of a segment:offset pair inside the area.
  uint8_t* address(uint16_t segment, uint16_t offset) const {
    return base + (static_cast<size_t>(static_cast<uint16_t>(segment - area_segment)) << 4) + offset;
  }
  uint8_t* output_buffer() const { return base; }
  uint8_t* chunk_start(uint16_t chunk) const { return address(chunks[chunk].segment, 0); }
  // Bytes from the start of the area to the end of its descriptor table.
  size_t bytes() const {
    return (static_cast<size_t>(static_cast<uint16_t>(descriptor_segment - area_segment)) << 4) +
           descriptor_capacity;
  }
  // Total bytes of all record chunks.
  uint32_t chunk_bytes() const {
    uint32_t total = 0;
    for (const record_chunk& c : chunks) total += c.bytes();
    return total;
  }
};

bool allocate_sort_area(dos::services& dos, const run_settings& settings, sort_area& area,
                        run_status& status);

// Gives an area obtained from the DOS services back; false when they refuse.
bool release_sort_area(dos::services& dos, sort_area& area);

}  // namespace engine
