// Competition files for the tests: the season's competitions and file
// layout, files made by the season generator, and files made from the
// sample season's: another header length, another record length, a
// language driver, a deleted record, names of chosen bytes. All header
// words are read and written explicitly little-endian.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/test_support.h"

namespace app_testing {

const int kCompetitions[] = {3, 4, 7, 8, 9, 10, 17, 18, 21, 22};
const int kFemale[] = {3, 7, 9, 17, 21};
const int kMale[] = {4, 8, 10, 18, 22};

inline bool is_female(int competition) {
  for (const int n : kFemale)
    if (n == competition) return true;
  return false;
}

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
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) | static_cast<uint8_t>(bytes[offset + 1])
                                                                         << 8);
}

inline uint32_t dword_at(const std::string& bytes, size_t offset) {
  return word_at(bytes, offset) | static_cast<uint32_t>(word_at(bytes, offset + 2)) << 16;
}

// A scratch directory in which make_season writes seasons.
class GeneratedSeason : public testing_support::ScratchDir {
 protected:
  // Runs make_season with the argument text and the output directory.
  void make(const std::string& args, const std::string& dir) {
    ASSERT_TRUE(testing_support::file_exists(testing_support::program("make_season")))
        << "make_season is not built";
    int code = -1;
    testing_support::run_command(
        testing_support::program("make_season") + " " + args + " " + dir + " >/dev/null", &code);
    ASSERT_EQ(code, 0) << args;
  }
};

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
