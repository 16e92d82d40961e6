// A fixture for the statement tests: a scratch directory, DOS services
// that can fail on demand, and one engine state whose request points at
// texts the fixture keeps alive.
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine_state.h"
#include "engine/run_control.h"
#include "engine/statements/statements.h"
#include "platform/faulty_dos.h"
#include "tests/support/test_support.h"

namespace statements_test {

class Parse : public testing_support::ScratchDir {
 protected:
  // Runs init_run and parse_statements on the control text; the status.
  uint16_t parse(const std::string& control, const std::string& input = "IN",
                 const std::string& output = "OUT") {
    control_ = control;
    input_ = input;
    output_ = output;
    request_ = engine::sort_request{};
    request_.control_statements = control_.c_str();
    request_.control_length = static_cast<uint16_t>(control_.size() & 0xFF);
    request_.input_spec = input_.c_str();
    request_.input_spec_length = static_cast<uint16_t>(input_.size() & 0xFF);
    request_.output_name = output_.c_str();
    request_.output_name_length = static_cast<uint16_t>(output_.size() & 0xFF);
    if (!engine::init_run(st, request_)) return st.status_code;
    const bool ok = engine::parse_statements(st);
    EXPECT_EQ(ok, st.status_code == 0) << control;
    return st.status_code;
  }

  // parse, then check_output_name when the parse succeeded.
  uint16_t parse_and_check_names(const std::string& control, const std::string& input,
                                 const std::string& output) {
    if (parse(control, input, output) != 0) return st.status_code;
    const bool ok = engine::check_output_name(st);
    EXPECT_EQ(ok, st.status_code == 0) << control;
    return st.status_code;
  }

  dos::FaultyDos services;
  engine::engine_state st{services};

 private:
  std::string control_, input_, output_;
  engine::sort_request request_;
};

// The bytes as a hex string "00 00 20 84", for readable expectations.
inline std::string hex(const uint8_t* bytes, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

}  // namespace statements_test
