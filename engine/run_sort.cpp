#include "engine/run_sort.h"

#include <cstring>
#include <memory>

#include "engine/run_control.h"
#include "engine/run_options.h"
#include "platform/posix_dos.h"

namespace engine {

const run_options& default_run_options() {
  static const run_options defaults;
  return defaults;
}

int run_sort_with(dos::services& services, const char* input_spec, const char* output_name,
                  const char* control_statements, int16_t* count, int16_t* status, uint32_t* full_count) {
  return run_sort_with(services, run_options{}, input_spec, output_name, control_statements, count, status,
                       full_count);
}

sort_request make_request(const char* input_spec, const char* output_name, const char* control_statements,
                          int16_t* count, int16_t* status) {
  sort_request request;
  if (input_spec) request.input_spec = input_spec;
  if (output_name) request.output_name = output_name;
  if (control_statements) request.control_statements = control_statements;
  // Lengths are counted in full (held at 65,535); run control refuses a
  // text longer than 255 characters instead of reading part of it.
  const auto length = [](const char* text) {
    const size_t n = std::strlen(text);
    return static_cast<uint16_t>(n < 0xFFFF ? n : 0xFFFF);
  };
  request.input_spec_length = length(request.input_spec);
  request.output_name_length = length(request.output_name);
  request.control_length = length(request.control_statements);
  request.count_target = count;
  request.status_target = status;
  return request;
}

int run_sort_with(dos::services& services, const run_options& options, const char* input_spec,
                  const char* output_name, const char* control_statements, int16_t* count, int16_t* status,
                  uint32_t* full_count) {
  const sort_request request = make_request(input_spec, output_name, control_statements, count, status);
  // The engine state is large; it lives on the heap for the run.
  auto st = std::make_unique<engine_state>(services, options);
  run_engine(*st, request);
  if (full_count) *full_count = st->status.records_written;
  return 0;
}

}  // namespace engine

extern "C" int run_sort(const char* input_spec, const char* output_name, const char* control_statements,
                        int16_t* count, int16_t* status) {
  dos::posix_services services;
  return engine::run_sort_with(services, input_spec, output_name, control_statements, count, status, nullptr);
}
