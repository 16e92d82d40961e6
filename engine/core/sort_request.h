// sort_request: the caller's three texts of one run and the two variables
// that receive its results. run_sort builds it; the engine reads the texts
// only through it and never behind their lengths, except the terminating
// zero byte behind each.
#pragma once

#include <cstdint>

namespace engine {

struct sort_request {
  const char* input_spec = "";
  uint16_t input_spec_length = 0;
  const char* output_name = "";
  uint16_t output_name_length = 0;
  const char* control_statements = "";
  uint16_t control_length = 0;
  int16_t* count_target = nullptr;
  int16_t* status_target = nullptr;
};

// The request of the three caller texts (a null text is empty), each seen
// with its length counted in 8 bits, and the two targets (may be null).
sort_request make_request(const char* input_spec, const char* output_name, const char* control_statements,
                          int16_t* count, int16_t* status);

}  // namespace engine
