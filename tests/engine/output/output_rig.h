// A sort run's state set up by hand for the output tests: init_run, a sort
// area of a chosen size on FaultyDos, records placed in the first record
// chunk with their descriptors, and helpers to create, write and read back
// the destination file.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/descriptor.h"
#include "engine/engine_state.h"
#include "engine/output/output.h"
#include "engine/run_control.h"
#include "engine/sort_area.h"
#include "platform/faulty_dos.h"
#include "tests/support/test_support.h"

namespace output_testing {

inline std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

class OutputRig {
 public:
  // 600 free paragraphs give the smallest output buffer, 1,200 bytes.
  explicit OutputRig(uint16_t free_paragraphs = dos::kDefaultFreeParagraphs, uint16_t record_length = 0)
      : services(free_paragraphs), st(services) {
    init_ok = engine::init_run(st, request);
    st.record_length = record_length;
    area_ok = engine::allocate_sort_area(st);
  }

  // Makes t the run's file type, as a FILE statement does.
  void set_type(uint16_t t) {
    st.file_type_flags[engine::kTXT] = 0;
    st.file_type_flags[t] = 1;
    st.file_type = t;
  }

  // Places a record in the first chunk behind the previous one and appends
  // its descriptor to the table; returns the descriptor.
  uint8_t* add_record(const std::string& record, uint32_t rrn = 0, uint32_t rba = 0) {
    uint8_t* target = engine::seg_address(st, st.chunk_segment[0], next_offset_);
    std::memcpy(target, record.data(), record.size());
    uint8_t* d = engine::descriptor_at(st, engine::descriptor_count(st));
    engine::write_descriptor(d, next_offset_, st.chunk_segment[0], static_cast<uint16_t>(record.size()),
                             rrn == 0 ? ++rrn_ : rrn, rba);
    next_offset_ = static_cast<uint16_t>(next_offset_ + record.size());
    st.descriptors_used = static_cast<uint16_t>(st.descriptors_used + engine::kDescriptorSize);
    return d;
  }

  // Drops the descriptors of the last pass (the next pass reuses the chunk).
  void new_pass() {
    st.descriptors_used = 0;
    next_offset_ = 0;
  }

  // Sets up a destination that the next write_output creates.
  void destination(const char* name = "OUT", bool last = true) {
    std::strcpy(st.file_name, name);
    st.create_output = 1;
    st.last_pass = last ? 1 : 0;
  }

  // Creates name and makes it the open destination, as write_output does.
  bool create(const char* name = "OUT") { return services.create(name, st.output_handle); }
  bool put(const std::string& data) {
    uint16_t written = 0;
    return services.write(st.output_handle, data.data(), static_cast<uint16_t>(data.size()), written) &&
           written == data.size();
  }
  bool close() {
    const uint16_t h = st.output_handle;
    st.output_handle = 0;
    return services.close(h);
  }

  // The bytes in use in the output buffer.
  std::string buffer() const {
    return std::string(reinterpret_cast<const char*>(engine::seg_address(st, st.area_segment, 0)),
                       st.output_buffer_fill);
  }

  dos::FaultyDos services;
  engine::sort_request request;
  engine::engine_state st;
  bool init_ok = false;
  bool area_ok = false;

 private:
  uint16_t next_offset_ = 0;
  uint32_t rrn_ = 0;
};

}  // namespace output_testing
