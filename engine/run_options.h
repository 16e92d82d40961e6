// run_options: how a run is carried out, beside what it does (the control
// statements). The caller sets them before the run; every phase reads them
// through the run_context and none changes them. Left at their defaults
// they give exactly the runs of run_sort.
#pragma once

#include <cstdint>

namespace dos {
class Dos;
}

namespace engine {

struct run_options {};

// run_sort on the given services; full_count (may be null) receives all
// 32 bits of the number of records written.
int run_sort_with(dos::Dos& services, const char* input_spec, const char* output_name,
                  const char* control_statements, int16_t* count, int16_t* status, uint32_t* full_count);

// The same with the given options.
int run_sort_with(dos::Dos& services, const run_options& options, const char* input_spec,
                  const char* output_name, const char* control_statements, int16_t* count, int16_t* status,
                  uint32_t* full_count);

}  // namespace engine
