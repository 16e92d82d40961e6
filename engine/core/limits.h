// The fixed sizes of a sort run, in one place.
//
// They come from the run's memory model: every part of the sort area (the
// output buffer, each record chunk, the descriptor table, each merge block)
// must be reachable with a 16-bit offset, so none exceeds 4,095 paragraphs
// of 16 bytes; the tables of the statements have fixed capacities; and at
// most 30 sorted strings wait on work files before an intermediate merge.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

constexpr uint16_t kParagraphBytes = 16;
constexpr uint16_t kMaxPartParagraphs = 4095;                             // one part of the area
constexpr uint32_t kMaxPartBytes = kMaxPartParagraphs * kParagraphBytes;  // 65,520
constexpr uint16_t kMaxChunks = 10;                                       // record chunks of the sort area
constexpr uint16_t kMaxPassRecords = 4095;  // descriptors in the table, one per record of a pass
constexpr uint16_t kDescriptorBytes = 16;

constexpr uint16_t kMaxKeys = 10;         // SORT / MERG keys
constexpr uint16_t kMaxConditions = 20;   // INCL / OMIT entries, operators included
constexpr uint16_t kMaxOutrecItems = 20;  // OUTR items
constexpr uint16_t kMaxLiteral = 15;      // condition constants and OUTR literals
constexpr uint16_t kMaxGpBytes = 10;      // each byte list of FILE (GP ...)
constexpr uint16_t kMaxOwnerName = 8;     // FILE (BT name)

constexpr uint16_t kMaxWorkFiles = 30;      // sorted strings before an intermediate merge
constexpr uint16_t kWorkRecordPrefix = 10;  // length, record number and byte address
constexpr uint16_t kShortRecordPrefix = 2;  // length alone (runs kept in memory, short form)

constexpr uint16_t kMaxRequestText = 255;  // each of the caller's three texts
constexpr uint16_t kLongestText = 65534;   // ... in a run that takes long names (16-bit offsets)

constexpr uint8_t kEndOfFileByte = 0x1A;  // end of a text file; the default end byte

}  // namespace engine
