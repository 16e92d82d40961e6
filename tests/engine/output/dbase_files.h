// Small dBASE III data files for the output tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace output_testing {

struct dbf_field {
  std::string name;  // at most 10 characters
  char type;         // 'C' or 'N'
  uint8_t length;
};

// A dBASE III file: 32-byte header with the given record count, one
// 32-byte descriptor per field, 0Dh, the records (each a blank deletion
// mark and the fields' bytes, padded with blanks), then 1Ah.
inline std::string dbase3_file(const std::vector<dbf_field>& fields,
                               const std::vector<std::vector<std::string>>& records, uint32_t stated_count) {
  const uint16_t header_length = static_cast<uint16_t>(32 + 32 * fields.size() + 1);
  uint16_t record_length = 1;
  for (const dbf_field& f : fields) record_length = static_cast<uint16_t>(record_length + f.length);
  std::string out(32, '\0');
  out[0] = 0x03;
  out[1] = 124;  // last update 2024-01-15
  out[2] = 1;
  out[3] = 15;
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>(stated_count >> (8 * i));
  out[8] = static_cast<char>(header_length & 0xFF);
  out[9] = static_cast<char>(header_length >> 8);
  out[10] = static_cast<char>(record_length & 0xFF);
  out[11] = static_cast<char>(record_length >> 8);
  for (const dbf_field& f : fields) {
    std::string d(32, '\0');
    d.replace(0, f.name.size(), f.name);
    d[11] = f.type;
    d[16] = static_cast<char>(f.length);
    out += d;
  }
  out += '\x0D';
  for (const std::vector<std::string>& r : records) {
    out += ' ';
    for (size_t i = 0; i < fields.size(); ++i) {
      std::string value = i < r.size() ? r[i] : std::string();
      value.resize(fields[i].length, ' ');
      out += value;
    }
  }
  out += '\x1A';
  return out;
}

}  // namespace output_testing
