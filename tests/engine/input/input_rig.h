// A sort run's state set up by hand for the input tests: init_run with an
// input specification, a file type as a FILE statement leaves it, a sort
// area of a chosen size on FaultyDos (optionally re-cut into small record
// chunks and a short descriptor table), and the records of each fill read
// back through their descriptors.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/descriptor.h"
#include "engine/engine_state.h"
#include "engine/input/record_reading.h"
#include "engine/run_control.h"
#include "engine/sort_area.h"
#include "platform/faulty_dos.h"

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

class InputRig {
 public:
  explicit InputRig(std::string input_spec, uint16_t free_paragraphs = 600)
      : services(free_paragraphs), st(services), spec_(std::move(input_spec)) {
    request.input_spec = spec_.c_str();
    request.input_spec_length = static_cast<uint16_t>(spec_.size());
    init_ok = engine::init_run(st, request);
  }

  // Makes t the run's file type, as a FILE statement does.
  void set_type(uint16_t t, uint16_t record_length = 0) {
    st.file_type_flags[engine::kTXT] = 0;
    st.file_type_flags[t] = 1;
    st.file_type = t;
    st.record_length = record_length;
  }

  void bypass(uint16_t n) {
    engine::set_mark(st, engine::kStmtBypa);
    st.bypass_bytes = n;
  }

  void limit(uint32_t n) {
    engine::set_mark(st, engine::kStmtLimi);
    st.record_limit = n;
  }

  bool allocate() { return engine::allocate_sort_area(st); }

  // Re-cuts the record data of the allocated area into chunks of the given
  // sizes in paragraphs (their sum must stay within the area's chunks).
  void use_chunks(std::initializer_list<uint16_t> paragraphs) {
    uint32_t total = 0;
    for (uint16_t i = 0; i < st.chunk_count; ++i) total += st.chunk_paragraphs[i];
    uint16_t segment = st.chunk_segment[0];
    uint32_t used = 0;
    st.chunk_count = 0;
    for (uint16_t p : paragraphs) {
      st.chunk_segment[st.chunk_count] = segment;
      st.chunk_paragraphs[st.chunk_count] = p;
      ++st.chunk_count;
      segment = static_cast<uint16_t>(segment + p);
      used += p;
    }
    EXPECT_LE(used, total) << "the chunks must stay inside the sort area";
  }

  void limit_descriptors(uint16_t n) { st.descriptor_capacity = static_cast<uint16_t>(n * 16); }

  // The records of the current pass, through their descriptors.
  std::vector<delivered> pass_records() const {
    std::vector<delivered> out;
    for (uint16_t i = 0; i < engine::descriptor_count(st); ++i) {
      const uint8_t* d = engine::descriptor_at(st, i);
      EXPECT_EQ(engine::d_selected(d), 1);
      EXPECT_TRUE(inside_one_chunk(d)) << "record " << engine::d_rrn(d) << " leaves its chunk";
      const auto* r = reinterpret_cast<const char*>(engine::d_record(st, d));
      out.push_back({engine::d_rrn(d), engine::d_rba(d), std::string(r, engine::d_length(d))});
    }
    return out;
  }

  // Fills until the input is exhausted; the records of every pass in order
  // and the number of records per pass. False when a fill fails or the
  // passes do not end.
  bool drain(std::vector<delivered>& all, std::vector<size_t>* per_pass = nullptr) {
    for (int pass = 0; pass < 10000; ++pass) {
      if (!engine::fill_sort_area(st)) return false;
      const auto records = pass_records();
      all.insert(all.end(), records.begin(), records.end());
      if (per_pass) per_pass->push_back(records.size());
      if (st.input_exhausted) return true;
    }
    ADD_FAILURE() << "the fill never exhausted its input";
    return false;
  }

  dos::FaultyDos services;
  engine::engine_state st;
  engine::sort_request request;
  bool init_ok = false;

 private:
  bool inside_one_chunk(const uint8_t* d) const {
    for (uint16_t c = 0; c < st.chunk_count; ++c) {
      if (engine::d_segment(d) != st.chunk_segment[c]) continue;
      return static_cast<uint32_t>(engine::d_offset(d)) + engine::d_length(d) <=
             static_cast<uint32_t>(st.chunk_paragraphs[c]) * 16;
    }
    return false;
  }

  std::string spec_;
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
