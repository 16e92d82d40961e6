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
    if (!engine::init_run(st)) return st.status.code;
    const bool ok = engine::parse_statements(st.context(request_), st.settings, st.status);
    EXPECT_EQ(ok, st.status.code == 0) << control;
    return st.status.code;
  }

  // parse, then check_output_name when the parse succeeded.
  uint16_t parse_and_check_names(const std::string& control, const std::string& input,
                                 const std::string& output) {
    if (parse(control, input, output) != 0) return st.status.code;
    const bool ok = engine::check_output_name(st.context(request_), st.settings, st.status);
    EXPECT_EQ(ok, st.status.code == 0) << control;
    return st.status.code;
  }

  dos::faulty_services services;
  engine::engine_state st{services};

 private:
  std::string control_, input_, output_;
  engine::sort_request request_;
};

using testing_support::hex;

}  // namespace statements_test
