/*
 * Reads a competition file's header through the DOS services into a competition_header.
 * read_competition_header measures the file, returns to its start and lets read_header take the
 * fixed 32 bytes; the header length found there tells how many more bytes read_all fetches for
 * read_fields to split into descriptors. The flags in the result record how far this came, so a
 * caller must check them before using the values.
 */
#include "app/competition_header.h"

namespace evaluation {

namespace {

constexpr uint16_t kHeaderBytes = 32;
constexpr size_t kRecordCountOffset = 4;
constexpr size_t kHeaderLengthOffset = 8;
constexpr size_t kRecordLengthOffset = 10;
constexpr size_t kLanguageDriverOffset = 29;
constexpr size_t kDescriptorBytes = 32;
constexpr size_t kNameBytes = 11;
constexpr size_t kTypeOffset = 11;
constexpr size_t kLengthOffset = 16;
constexpr uint8_t kDescriptorsEnd = 0x0D;

uint16_t word_at(const uint8_t* bytes, size_t offset) {
  // Low byte first: 62h 03h gives 98 + 3 * 256 = 866.
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

uint32_t double_word_at(const uint8_t* bytes, size_t offset) {
  // The upper word is widened before the shift, since shifting it as an int could reach the sign
  // bit.
  return word_at(bytes, offset) | static_cast<uint32_t>(word_at(bytes, offset + 2)) << 16;
}

// Reads count bytes, as many reads as it takes; false when a read fails
// or the file ends first.
bool read_all(dos::services& services, uint16_t handle, uint8_t* into, size_t count) {
  size_t done = 0;
  while (done < count) {
    uint16_t got = 0;
    // A single read takes a 16-bit count, so a request is held to FFFFh bytes; a short read just
    // leads to another.
    const auto want = static_cast<uint16_t>(count - done < 0xFFFF ? count - done : 0xFFFF);
    if (!services.read(handle, into + done, want, got) || got == 0) return false;
    done += got;
  }
  return true;
}

// The descriptors of the header bytes behind the first 32.
void read_fields(const std::vector<uint8_t>& rest, competition_header& header) {
  for (size_t at = 0; at < rest.size(); at += kDescriptorBytes) {
    // Only the first byte of each 32-byte step is tested, and before the length check, because the
    // terminator may be followed by fewer than 31 bytes. With a header of 866 bytes, rest has 834
    // and the terminator is found at 832.
    if (rest[at] == kDescriptorsEnd) {
      header.fields_read = true;
      return;
    }
    if (at + kDescriptorBytes > rest.size()) break;
    field_descriptor field;
    for (size_t i = 0; i < kNameBytes && rest[at + i] != 0; ++i)
      field.name += static_cast<char>(rest[at + i]);
    field.type = static_cast<char>(rest[at + kTypeOffset]);
    field.length = rest[at + kLengthOffset];
    header.fields.push_back(field);
  }
  // Descriptors gathered so far are dropped, so fields is filled only when fields_read is set.
  header.fields.clear();
  header.fields_unterminated = true;
}

// The header proper, the file positioned at its start.
void read_header(dos::services& services, uint16_t handle, competition_header& header) {
  uint8_t bytes[kHeaderBytes] = {};
  uint16_t got = 0;
  if (!services.read(handle, bytes, kHeaderBytes, got) || got < kHeaderBytes) return;
  header.header_read = true;
  header.record_count = double_word_at(bytes, kRecordCountOffset);
  header.header_length = word_at(bytes, kHeaderLengthOffset);
  header.record_length = word_at(bytes, kRecordLengthOffset);
  header.language_driver = bytes[kLanguageDriverOffset];
  // With a length of 32 or less, or when the rest cannot be read in full, neither descriptor flag
  // is set.
  if (header.header_length > kHeaderBytes) {
    std::vector<uint8_t> rest(header.header_length - kHeaderBytes);
    if (read_all(services, handle, rest.data(), rest.size())) read_fields(rest, header);
  }
}

}  // namespace

bool read_competition_header(dos::services& services, const char* name, competition_header& header) {
  header = competition_header{};
  uint16_t handle = 0;
  if (!services.open(name, dos::open_mode::read_only, handle)) return false;
  uint32_t position = 0;
  bool known = services.seek(handle, dos::seek_from::end, 0, header.file_size) &&
               services.seek(handle, dos::seek_from::start, 0, position);
  if (known) read_header(services, handle, header);
  services.close(handle);
  // True even when the file was too short for a header; header_read tells that.
  return known;
}

}  // namespace evaluation
