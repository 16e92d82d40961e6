// Competition files for the tests, made from the sample season's files:
// another header length, another record length, a language driver, a
// deleted record, names of chosen bytes. All header words are written
// explicitly little-endian.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/test_support.h"

namespace app_testing {

constexpr size_t kSampleHeader = 866;
constexpr size_t kSampleRecord = 138;

inline std::string competition_file(int n) { return "WKN" + std::to_string(n) + ".dbf"; }

inline std::string sample_competition(int n) {
  return testing_support::read_file(testing_support::source_path("examples/season/" + competition_file(n)));
}

inline void put_word(std::string& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

inline uint16_t word_at(const std::string& bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) | static_cast<uint8_t>(bytes[offset + 1]) << 8);
}

// The same records behind a header of another length: the sample's 866
// header bytes cut or padded with zeros, and the header length word set.
inline std::string with_header_length(const std::string& dbf, uint16_t length) {
  std::string header = dbf.substr(0, kSampleHeader);
  header.resize(length, '\0');
  put_word(header, 8, length);
  return header + dbf.substr(kSampleHeader);
}

// Byte offset of record r (0-based) in a file of the sample's layout.
inline size_t record_at(size_t r, size_t header = kSampleHeader) { return header + r * kSampleRecord; }

// Number of records in a file of the sample's layout.
inline size_t record_count(const std::string& dbf) { return (dbf.size() - kSampleHeader) / kSampleRecord; }

// Replaces the bytes of a record from a 1-based position on.
inline void put_field(std::string& dbf, size_t r, size_t position, const std::string& bytes) {
  dbf.replace(record_at(r) + position - 1, bytes.size(), bytes);
}

// The NAME field (positions 2-26) of record r, blank-padded to 25 bytes.
inline void put_name(std::string& dbf, size_t r, const std::string& name) {
  put_field(dbf, r, 2, (name + std::string(25, ' ')).substr(0, 25));
}

}  // namespace app_testing
