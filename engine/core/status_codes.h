// The status codes of a sort run. 0 is success; every other value names the
// first failure of the run. Families: 201..248 statements, input, memory and
// output; 301..323 header work file, work files, merge, trailer, release;
// 600 + s record manager status s; 10000 + n a bad operand of statement n;
// 10000 + 100a + b statements a < b that may not be combined.
#pragma once

#include <cstdint>

#include "platform/program_interface.h"

namespace engine::status {

constexpr uint16_t kOk = 0;
constexpr uint16_t kNotAStatement = 201;
constexpr uint16_t kBadPosition = 202;
constexpr uint16_t kBadLength = 203;
constexpr uint16_t kBadType = 204;
constexpr uint16_t kBadComparison = 205;
constexpr uint16_t kTooManyEntries = 206;
constexpr uint16_t kBadConstant = 207;
constexpr uint16_t kBadConnector = 208;
constexpr uint16_t kBadOrder = 209;
constexpr uint16_t kCreateDestination = 210;
constexpr uint16_t kOutputIsInput = 211;
constexpr uint16_t kNoOutputName = 212;
constexpr uint16_t kNoInputName = 213;
constexpr uint16_t kOpenInput = 214;
constexpr uint16_t kCreateHeaderWork = 215;
constexpr uint16_t kReadInput = 216;
constexpr uint16_t kInputTooShort = 217;
constexpr uint16_t kWriteHeaderWork = 218;
constexpr uint16_t kHeaderWorkShort = 219;
constexpr uint16_t kCloseInput = 220;
constexpr uint16_t kCloseAfterOpen = 221;
constexpr uint16_t kNoMemory = 222;
constexpr uint16_t kTooLittleMemory = 225;
constexpr uint16_t kSeekBypass = 227;
constexpr uint16_t kDosVersion = 228;
constexpr uint16_t kOpenWorkFile = 229;
constexpr uint16_t kCloseMergeDestination = 231;
constexpr uint16_t kWriteOutput = 240;
constexpr uint16_t kAltWithoutAlts = 242;
constexpr uint16_t kFeWithoutReco = 243;
constexpr uint16_t kKeyoFieldNumber = 244;
constexpr uint16_t kNoCompleteRecord = 245;
constexpr uint16_t kRecordExceedsBlock = 246;
constexpr uint16_t kOutfWithToEnd = 247;
constexpr uint16_t kBadFileType = 248;
constexpr uint16_t kNoWorkFileSet = 249;
constexpr uint16_t kHeaderTooShort = 250;
constexpr uint16_t kRecordsMissing = 251;
constexpr uint16_t kTextTooLong = 252;
constexpr uint16_t kPastFourGiB = 253;
constexpr uint16_t kCountLimit = 254;
constexpr uint16_t kNoMergeMemory = 255;
constexpr uint16_t kOpenHeaderWork = 301;
constexpr uint16_t kReadHeaderWork = 302;
constexpr uint16_t kWriteHeader = 303;
constexpr uint16_t kCloseHeaderWork = 304;
constexpr uint16_t kRecordExceedsBuffer = 306;
constexpr uint16_t kCloseDestination = 307;
constexpr uint16_t kMergeNoRecord = 308;
constexpr uint16_t kRenameMerge = 310;
constexpr uint16_t kCloseWorkFile = 311;
constexpr uint16_t kDeleteWorkFile = 312;
constexpr uint16_t kReadWorkBlock = 313;
constexpr uint16_t kShortWorkBlock = 314;
constexpr uint16_t kMergedRecordExceedsBuffer = 315;
constexpr uint16_t kMemoryProbeGranted = 316;
constexpr uint16_t kReleaseMemory = 317;
constexpr uint16_t kRecordCount = 319;
constexpr uint16_t kDeleteHeaderWork = 320;
constexpr uint16_t kWriteTrailer = 321;
constexpr uint16_t kReposition = 322;
constexpr uint16_t kOutrPlaceholder = 323;
constexpr uint16_t kReplaceOutput = 324;
constexpr uint16_t kCountFieldFull = 325;
constexpr uint16_t kOutputWouldLoseInput = 326;
constexpr uint16_t kRecordManagerBase = 600;
constexpr uint16_t kRecordManagerNotResident = 620;
constexpr uint16_t kOperandBase = 10000;

// 10000 + statement number n: a bad operand of statement n.
constexpr uint16_t operand(uint16_t statement_number) {
  return static_cast<uint16_t>(kOperandBase + statement_number);
}
// 10000 + 100a + b: marks a < b given together.
constexpr uint16_t conflict(uint16_t a, uint16_t b) {
  return static_cast<uint16_t>(kOperandBase + 100 * a + b);
}

// Short text of the condition a code stands for ("unknown status" when the
// code is none of the list).
SORTENGINE_PROGRAM_INTERFACE const char* meaning(uint16_t code);

}  // namespace engine::status
