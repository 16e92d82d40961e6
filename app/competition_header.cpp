/*
 * Reads the dBASE header of a competition file and decides where the first run finds its fields,
 * or why the competition is refused. read_competition_header fills a competition_header from the
 * file; layout_of works on that struct alone and touches no file. Two flags link them: fields_read
 * means the descriptor list is complete, fields_unterminated means that all header bytes came but
 * no end was found among them, and both false means that the descriptors could not be read.
 */
#include "app/competition_header.h"

#include <cctype>

namespace evaluation {

namespace {

constexpr uint16_t kHeaderBytes = 32;
constexpr size_t kHeaderLengthOffset = 8;
constexpr size_t kRecordLengthOffset = 10;
constexpr size_t kLanguageDriverOffset = 29;
constexpr size_t kDescriptorBytes = 32;
constexpr size_t kNameBytes = 11;
constexpr size_t kTypeOffset = 11;
constexpr size_t kLengthOffset = 16;
constexpr uint8_t kDescriptorsEnd = 0x0D;

// Low byte first: the bytes 62h 03h give 0362h, which is 866.
uint16_t word_at(const uint8_t* bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// Reads count bytes, as many reads as it takes; false when a read fails
// or the file ends first.
bool read_all(dos::services& services, uint16_t handle, uint8_t* into, size_t count) {
  size_t done = 0;
  while (done < count) {
    uint16_t got = 0;
    const auto want = static_cast<uint16_t>(count - done < 0xFFFF ? count - done : 0xFFFF);
    // A read that succeeds with 0 bytes is the end of the file; without this test the loop would
    // never finish.
    if (!services.read(handle, into + done, want, got) || got == 0) return false;
    done += got;
  }
  return true;
}

// The descriptors of the header bytes behind the first 32.
void read_fields(const std::vector<uint8_t>& rest, competition_header& header) {
  // Index 0 is byte 32 of the file. The end mark counts only where a descriptor would begin, so a
  // 0Dh inside a descriptor does not stop the walk.
  for (size_t at = 0; at < rest.size(); at += kDescriptorBytes) {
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
  // Drops what was gathered so far, so that fields never holds a partial list.
  header.fields.clear();
  header.fields_unterminated = true;
}

// Only a is raised to upper case, so b must be given in capitals. Both have to end together:
// neither NAM nor NAMEN matches NAME.
bool same_name(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return i == a.size() && b[i] == '\0';
}

// position names the member of field_positions to fill, which lets one loop in layout_of check and
// store every wanted field.
struct wanted_field {
  const char* name;
  char type;
  uint8_t length;
  uint16_t field_positions::*position;
};

constexpr wanted_field kWanted[] = {
    {"NAME", 'C', 25, &field_positions::name},    {"JAHRGANG", 'N', 4, &field_positions::year},
    {"VEREIN", 'C', 25, &field_positions::club},  {"ORT", 'C', 18, &field_positions::place},
    {"PUNKTE", 'N', 3, &field_positions::points}, {"WERTUNG", 'C', 1, &field_positions::rating},
};

std::string field_text(char type, unsigned length) {
  return std::string(1, type) + "(" + std::to_string(length) + ")";
}

}  // namespace

bool read_competition_header(dos::services& services, const char* name, competition_header& header) {
  uint16_t handle = 0;
  if (!services.open(name, dos::open_mode::read_only, handle)) return false;
  uint8_t bytes[kHeaderBytes] = {};
  uint16_t got = 0;
  const bool read = services.read(handle, bytes, kHeaderBytes, got);
  if (!read || got < kHeaderBytes) {
    services.close(handle);
    return false;
  }
  // Reset only once 32 bytes have arrived, so a false result leaves the caller's header as it was.
  header = competition_header{};
  header.header_length = word_at(bytes, kHeaderLengthOffset);
  header.record_length = word_at(bytes, kRecordLengthOffset);
  header.language_driver = bytes[kLanguageDriverOffset];
  // With a length of 32 or less the size below would be zero or negative; layout_of refuses such a
  // header by its length.
  if (header.header_length > kHeaderBytes) {
    std::vector<uint8_t> rest(header.header_length - kHeaderBytes);
    if (read_all(services, handle, rest.data(), rest.size())) read_fields(rest, header);
  }
  services.close(handle);
  return true;
}

first_run_layout layout_of(const competition_header* header) {
  first_run_layout layout;
  if (!header) return layout;
  const auto refuse = [&](const std::string& reason) {
    layout.refused = true;
    layout.reason = reason;
    return layout;
  };
  if (header->header_length < kSmallestHeaderLength)
    return refuse("its header length " + std::to_string(header->header_length) +
                  " cannot hold a dBASE header");
  layout.bypass = header->header_length;
  if (header->fields_unterminated)
    return refuse("its header of " + std::to_string(header->header_length) +
                  " bytes holds no end (0Dh) of its field descriptors");
  if (!header->fields_read) {
    if (header->record_length != kDesignedRecordLength)
      return refuse("its records are " + std::to_string(header->record_length) + " bytes long, not " +
                    std::to_string(kDesignedRecordLength));
    return layout;
  }

  // Positions from the order of the fields, behind the deletion mark.
  size_t end = 1;
  // Summed in size_t because many fields of up to 255 bytes could pass 65535. In a designed record
  // the fields make 137, and the deletion mark brings it to 138.
  for (const field_descriptor& field : header->fields) end += field.length;
  if (end != header->record_length)
    return refuse("its records are " + std::to_string(header->record_length) +
                  " bytes long, but its fields make " + std::to_string(end));
  for (const wanted_field& wanted : kWanted) {
    size_t position = 1;
    const field_descriptor* found = nullptr;
    for (const field_descriptor& field : header->fields) {
      if (same_name(field.name, wanted.name)) {
        found = &field;
        break;
      }
      position += field.length;
    }
    if (!found) return refuse("it has no field " + std::string(wanted.name));
    if (found->type != wanted.type || found->length != wanted.length)
      return refuse("its field " + std::string(wanted.name) + " is " +
                    field_text(found->type, found->length) + ", not " +
                    field_text(wanted.type, wanted.length));
    // position counts the bytes before the field, hence the 1 added: NAME as the first field has
    // only the deletion mark before it and gets 2, and JAHRGANG right behind its 25 bytes gets 27.
    // The cast loses nothing, since the fields were found to end within the 16-bit record length.
    layout.positions.*wanted.position = static_cast<uint16_t>(position + 1);
  }
  layout.record_length = header->record_length;
  return layout;
}

}  // namespace evaluation
