// A sort run's state set up by hand for the output tests: an engine_rig
// with a sort area of a chosen size, records placed in the first record
// chunk with their descriptors, and helpers to plan, write and read back
// the destination file.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/descriptor.h"
#include "engine/core/status_codes.h"
#include "engine/engine_state.h"
#include "engine/output/output.h"
#include "tests/support/state_builder.h"
#include "tests/support/test_support.h"

namespace output_testing {

inline std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

class OutputRig : public testing_support::engine_rig {
 public:
  // 600 free paragraphs give the smallest output buffer, 1,200 bytes.
  explicit OutputRig(uint16_t free_paragraphs = dos::kDefaultFreeParagraphs, uint16_t record_length = 0)
      : engine_rig(free_paragraphs) {
    settings().record_length(record_length);
    area_ok = allocate();
  }

  // Makes t the run's file type, as a FILE statement does.
  void set_type(engine::file_type_index t) { settings().type(t, st.settings.record_length); }

  // Places a record in the first chunk behind the previous one and appends
  // its descriptor to the table; returns the descriptor.
  uint8_t* add_record(const std::string& record, uint32_t rrn = 0, uint32_t rba = 0) {
    std::memcpy(st.area.chunk_start(0) + next_offset_, record.data(), record.size());
    uint8_t* d = engine::descriptor_at(st.area, st.pass.count());
    engine::write_descriptor(d, next_offset_, st.area.chunks[0].segment, static_cast<uint16_t>(record.size()),
                             rrn == 0 ? ++rrn_ : rrn, rba);
    next_offset_ = static_cast<uint16_t>(next_offset_ + record.size());
    st.pass.descriptors_used = static_cast<uint16_t>(st.pass.descriptors_used + engine::kDescriptorSize);
    return d;
  }

  // Drops the descriptors of the last pass (the next pass reuses the chunk).
  void new_pass() {
    st.pass.descriptors_used = 0;
    next_offset_ = 0;
  }

  // The next pass goes to name (the output file, or a work file), created
  // first; with last it is finished and closed behind the pass.
  void destination(const char* name = "OUT", bool last = true,
                   engine::pass_target target = engine::pass_target::output_file) {
    plan_ = plan_for(name, target, true, last);
  }
  // A later pass into the destination that is already open.
  void next_pass(bool last) {
    plan_.create = false;
    plan_.last = last;
  }
  bool write_pass() { return write(plan_); }

  // Creates name as the destination, as a pass or a merge does.
  bool create(const char* name = "OUT",
              engine::destination_kind kind = engine::destination_kind::output_file) {
    return st.output.create(name, kind);
  }
  // Bytes written straight into the destination file.
  bool put(const std::string& data) {
    return st.output.write_bytes(reinterpret_cast<const uint8_t*>(data.data()),
                                 static_cast<uint16_t>(data.size()));
  }
  bool close() { return st.output.close(engine::status::kCloseDestination); }

  // The bytes in use in the output buffer.
  std::string buffer() const {
    return std::string(reinterpret_cast<const char*>(st.area.output_buffer()), st.output.buffer_fill());
  }

  bool area_ok = false;

 private:
  engine::pass_plan plan_;
  uint16_t next_offset_ = 0;
  uint32_t rrn_ = 0;
};

}  // namespace output_testing
