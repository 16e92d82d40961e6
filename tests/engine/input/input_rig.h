// A sort run's state set up by hand for the input tests: an engine_rig with
// an input specification, a file type as a FILE statement leaves it, a sort
// area of a chosen size (optionally re-cut into small record chunks and a
// short descriptor table), and the records of each fill read back through
// their descriptors.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/descriptor.h"
#include "engine/engine_state.h"
#include "engine/input/record_reading.h"
#include "tests/support/state_builder.h"

namespace input_testing {

inline std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// n text lines "<tag><number>" padded with dots to width bytes, CR LF included.
inline std::string text_lines(const std::string& tag, int n, size_t width = 10) {
  std::string s;
  for (int i = 1; i <= n; ++i) {
    std::string line = tag + std::to_string(i);
    line.resize(width - 2, '.');
    s += line + "\r\n";
  }
  return s;
}

struct delivered {
  uint32_t rrn = 0;
  uint32_t rba = 0;
  std::string data;
  bool operator==(const delivered&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const delivered& d) {
  return os << "{rrn " << d.rrn << ", rba " << d.rba << ", \"" << d.data << "\"}";
}

class InputRig : public testing_support::engine_rig {
 public:
  explicit InputRig(std::string input_spec, uint16_t free_paragraphs = 600)
      : engine_rig(free_paragraphs, std::move(input_spec)) {}
  // The same on services that outlive the rig.
  InputRig(dos::faulty_services& shared, std::string input_spec)
      : engine_rig(shared, std::move(input_spec)) {}

  // Makes t the run's file type, as a FILE statement does.
  void set_type(engine::file_type_index t, uint16_t record_length = 0) { settings().type(t, record_length); }
  void bypass(uint16_t n) { settings().bypass(n, st.settings.keep_header); }
  void limit(uint32_t n) { settings().limit(n); }

  // Re-cuts the record data of the allocated area into chunks of the given
  // sizes in paragraphs (their sum must stay within the area's chunks).
  void use_chunks(std::initializer_list<uint16_t> paragraphs) {
    const uint32_t total = st.area.chunk_bytes() / 16;
    uint16_t segment = st.area.chunks[0].segment;
    uint32_t used = 0;
    uint16_t count = 0;
    for (uint16_t p : paragraphs) {
      st.area.chunks.at(count++) = {segment, p};
      segment = static_cast<uint16_t>(segment + p);
      used += p;
    }
    st.area.chunks.set_count(count);
    EXPECT_LE(used, total) << "the chunks must stay inside the sort area";
  }

  void limit_descriptors(uint16_t n) { st.area.descriptor_capacity = static_cast<uint16_t>(n * 16); }

  // The records of the current pass, through their descriptors.
  std::vector<delivered> pass_records() const {
    std::vector<delivered> out;
    for (uint16_t i = 0; i < st.pass.count(); ++i) {
      const uint8_t* d = engine::descriptor_at(st.area, i);
      EXPECT_EQ(engine::d_selected(d), 1);
      EXPECT_TRUE(inside_one_chunk(d)) << "record " << engine::d_rrn(d) << " leaves its chunk";
      out.push_back({engine::d_rrn(d), engine::d_rba(d), pass_bytes(i)});
    }
    return out;
  }

  // Fills until the input is exhausted; the records of every pass in order
  // and the number of records per pass. False when a fill fails or the
  // passes do not end.
  bool drain(std::vector<delivered>& all, std::vector<size_t>* per_pass = nullptr) {
    for (int pass = 0; pass < 10000; ++pass) {
      if (!fill()) return false;
      const auto records = pass_records();
      all.insert(all.end(), records.begin(), records.end());
      if (per_pass) per_pass->push_back(records.size());
      if (st.input.exhausted) return true;
    }
    ADD_FAILURE() << "the fill never exhausted its input";
    return false;
  }

 private:
  bool inside_one_chunk(const uint8_t* d) const {
    for (const engine::record_chunk& c : st.area.chunks) {
      if (engine::d_segment(d) != c.segment) continue;
      return static_cast<uint32_t>(engine::d_offset(d)) + engine::d_length(d) <= c.bytes();
    }
    return false;
  }
};

// The records that framing data as text lines gives, numbered from first_rrn.
inline std::vector<delivered> expected_lines(const std::string& data, uint32_t first_rrn = 1,
                                             uint32_t first_rba = 0) {
  std::vector<delivered> out;
  size_t at = 0;
  uint32_t rba = first_rba;
  for (;;) {
    const size_t end = data.find("\r\n", at);
    if (end == std::string::npos) break;
    const std::string line = data.substr(at, end + 2 - at);
    out.push_back({first_rrn++, rba, line});
    rba += static_cast<uint32_t>(line.size());
    at = end + 2;
  }
  return out;
}

}  // namespace input_testing
