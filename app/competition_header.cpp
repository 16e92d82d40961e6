#include "app/competition_header.h"

namespace evaluation {

namespace {

constexpr uint16_t kHeaderBytes = 32;
constexpr size_t kHeaderLengthOffset = 8;
constexpr size_t kRecordLengthOffset = 10;
constexpr size_t kLanguageDriverOffset = 29;

uint16_t word_at(const uint8_t* bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

}  // namespace

bool read_competition_header(dos::services& services, const char* name, competition_header& header) {
  uint16_t handle = 0;
  if (!services.open(name, dos::open_mode::read_only, handle)) return false;
  uint8_t bytes[kHeaderBytes] = {};
  uint16_t got = 0;
  const bool read = services.read(handle, bytes, kHeaderBytes, got);
  services.close(handle);
  if (!read || got < kHeaderBytes) return false;
  header.header_length = word_at(bytes, kHeaderLengthOffset);
  header.record_length = word_at(bytes, kRecordLengthOffset);
  header.language_driver = bytes[kLanguageDriverOffset];
  return true;
}

first_run_layout layout_of(const competition_header* header) {
  first_run_layout layout;
  if (!header) return layout;
  if (header->record_length != kDesignedRecordLength) {
    layout.refused = true;
    layout.reason = "its records are " + std::to_string(header->record_length) + " bytes long, not " +
                    std::to_string(kDesignedRecordLength);
    return layout;
  }
  if (header->header_length < kSmallestHeaderLength) {
    layout.refused = true;
    layout.reason =
        "its header length " + std::to_string(header->header_length) + " cannot hold a dBASE header";
    return layout;
  }
  layout.bypass = header->header_length;
  return layout;
}

}  // namespace evaluation
