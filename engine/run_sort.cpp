#include "engine/run_sort.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/run_options.h"
#include "engine/core/status_codes.h"
#include "engine/library_options.h"
#include "engine/run_control.h"
#include "engine/run_options_environment.h"
#include "engine/statements/statements.h"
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

namespace {

// A field of the caller's struct, read only when the struct's size says
// that it reaches over it; 0 (the default) otherwise.
#define SORTENGINE_FIELD(o, field) \
  ((o).size >= offsetof(run_sort_options, field) + sizeof(run_sort_options::field) ? (o).field : 0)

// The caller's warning function as the run's listener.
class warning_listener final : public engine::run_listener {
 public:
  warning_listener(run_sort_warning_fn warning, void* context) : warning_(warning), context_(context) {}
  void incomplete_record_dropped(const char* file, uint32_t bytes, bool text_lines) override {
    warning_(context_, text_lines ? RUN_SORT_WARNING_PARTIAL_LINE : RUN_SORT_WARNING_PARTIAL_RECORD, file,
             bytes);
  }
  void lines_end_in_lf(const char* file) override {
    warning_(context_, RUN_SORT_WARNING_LF_LINE_ENDS, file, 0);
  }

 private:
  run_sort_warning_fn warning_;
  void* context_;
};

// The caller's options over the library's defaults.
engine::run_options options_of(const run_sort_options* given) {
  engine::run_options options = engine::library_run_options();
  if (!given) return options;
  const run_sort_options& o = *given;
  if (SORTENGINE_FIELD(o, lf_line_ends) != 0) options.lf_line_ends = true;
  // Names as long as the system takes them (and texts long enough for them).
  if (SORTENGINE_FIELD(o, long_names) != 0)
    options.max_name_length = static_cast<uint16_t>(engine::kLongestSystemName);
  if (const uint32_t threads = SORTENGINE_FIELD(o, threads); threads != 0)
    options.threads = static_cast<uint16_t>(std::min<uint32_t>(threads, 256));
  if (const uint64_t bytes = SORTENGINE_FIELD(o, memory_bytes); bytes != 0) options.memory_bytes = bytes;
  return options;
}

// The services' arena from SORTRUN_FREE_PARAGRAPHS; a value it refuses
// gives the default, as a library neither fails nor prints for a setting.
uint16_t free_paragraphs() {
  uint16_t paragraphs = dos::kDefaultFreeParagraphs;
  std::string error;
  if (!engine::free_paragraphs_setting(paragraphs, error)) paragraphs = dos::kDefaultFreeParagraphs;
  return paragraphs;
}

}  // namespace

// The library's callers name their own files, which may be pipes or
// devices (see dos.h).
extern "C" int run_sort(const char* input_spec, const char* output_name, const char* control_statements,
                        int16_t* count, int16_t* status) {
  dos::posix_services services(free_paragraphs());
  services.take_special_files();
  return engine::run_sort_with(services, options_of(nullptr), input_spec, output_name, control_statements,
                               count, status, nullptr);
}

extern "C" int run_sort_ex(const char* input_spec, const char* output_name, const char* control_statements,
                           const run_sort_options* options, uint32_t* count) {
  dos::posix_services services(free_paragraphs());
  services.take_special_files();
  int16_t status = 0;
  uint32_t full_count = 0;
  engine::run_options run_options = options_of(options);
  const run_sort_warning_fn warning = options ? SORTENGINE_FIELD(*options, warning) : nullptr;
  warning_listener listener(warning, options ? SORTENGINE_FIELD(*options, warning_context) : nullptr);
  if (warning) run_options.listener = &listener;
  engine::run_sort_with(services, run_options, input_spec, output_name, control_statements, nullptr, &status,
                        &full_count);
  if (count) *count = full_count;
  return static_cast<uint16_t>(status);
}

#undef SORTENGINE_FIELD

extern "C" const char* run_sort_status_text(int status) {
  constexpr const char* kUnknown = "unknown status";  // as meaning() says of a code it does not know
  if (status < 0 || status > UINT16_MAX) return kUnknown;
  const auto code = static_cast<uint16_t>(status);
  // Above the operand codes only the pairs the conflict table forbids are
  // codes; meaning() knows the family, not the table.
  if (code > engine::status::operand(engine::kMarkCount) && !engine::is_conflict_code(code)) return kUnknown;
  return engine::status::meaning(code);
}
