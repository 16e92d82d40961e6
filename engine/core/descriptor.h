// record_descriptor: 16 bytes per record in memory, little-endian.
//   0  2  record_offset   offset of the record's first byte in its chunk
//   2  2  record_segment  segment of the record's chunk
//   4  2  record_length   bytes of the record as framed in the file
//   6  4  record_rrn      relative record number, first record 1
//  10  4  record_rba      relative byte address, first record 0
//  14  1  record_selected 1 keep, 0 drop
//  15  1  (spare)
// Bytes 4..13 are also the prefix of a work-file record.
//
// pass_records says how much of the descriptor table the current pass
// uses; the fill writes it, selection shrinks it, the sort and the output
// read it.
#pragma once

#include <cstdint>

#include "engine/core/bytes.h"
#include "engine/core/limits.h"
#include "engine/core/sort_area.h"

namespace engine {

constexpr uint16_t kDescriptorSize = kDescriptorBytes;

namespace desc {
constexpr int offset = 0, segment = 2, length = 4, rrn = 6, rba = 10, selected = 14;
}

struct pass_records {
  uint16_t descriptors_used = 0;  // bytes: 16 per record of the pass
  uint16_t count() const { return descriptors_used / kDescriptorSize; }
};

inline uint8_t* descriptor_at(const sort_area& area, uint16_t index) {
  return area.address(area.descriptor_segment, 0) + static_cast<uint32_t>(index) * kDescriptorSize;
}

inline uint16_t d_offset(const uint8_t* d) { return load_le16(d + desc::offset); }
inline uint16_t d_segment(const uint8_t* d) { return load_le16(d + desc::segment); }
inline uint16_t d_length(const uint8_t* d) { return load_le16(d + desc::length); }
inline uint32_t d_rrn(const uint8_t* d) { return load_le32(d + desc::rrn); }
inline uint32_t d_rba(const uint8_t* d) { return load_le32(d + desc::rba); }
inline uint8_t d_selected(const uint8_t* d) { return d[desc::selected]; }

// Host address of the record a descriptor points at.
inline uint8_t* d_record(const sort_area& area, const uint8_t* d) {
  return area.address(d_segment(d), d_offset(d));
}

inline void write_descriptor(uint8_t* d, uint16_t offset, uint16_t segment, uint16_t length, uint32_t rrn,
                             uint32_t rba) {
  store_le16(d + desc::offset, offset);
  store_le16(d + desc::segment, segment);
  store_le16(d + desc::length, length);
  store_le32(d + desc::rrn, rrn);
  store_le32(d + desc::rba, rba);
  d[desc::selected] = 1;
}

}  // namespace engine
