// Run control. One engine_state per run; every phase returns success or
// failure and leaves its status code in the run's status; the first failure
// skips to finish_run, which always runs, and the caller always receives a
// count and a status. After finish_run an output file that was not
// completed is removed (the output file stays as it was) and the
// work-file claim is given up.
#include "engine/run_control.h"

#include <memory>
#include <new>

#include "engine/core/sort_area.h"
#include "engine/core/status_codes.h"
#include "engine/input/btrieve.h"
#include "engine/input/input_files.h"
#include "engine/input/record_reading.h"
#include "engine/input/selection.h"
#include "engine/memory_variables.h"
#include "engine/order/cascade_schedule.h"
#include "engine/order/pass_schedule.h"
#include "engine/order/total_order_schedule.h"
#include "engine/statements/statements.h"

namespace engine {

bool init_run(engine_state& st) {
  st.reset();
  if (st.dos.version_major() < 2) return fail(st.status, status::kDosVersion);
  return true;
}

void finish_run(const run_context& run, const run_settings& settings, sort_area& area, run_status& status) {
  if (settings.write_mem_files) write_memory_variables(run.dos, status);
  if (status.code == status::kNoMemory) return;
  if (!release_sort_area(run.dos, area)) {
    if (status.code == 0) status.code = status::kReleaseMemory;
    return;
  }
  if (status.code != 0) return;
  const file_name header = name_work_file(settings, kHeaderSuffix);
  if (settings.keep_header && !run.dos.remove(header.data()))
    fail_on_file(status, status::kDeleteHeaderWork, header.data(), run.dos.last_error());
}

namespace {

// The schedule of the run's passes: the merge by the total order where the
// options ask for it and the run allows it, else the cascade of work files.
std::unique_ptr<pass_schedule> choose_schedule(const schedule_parts& parts) {
  if (merges_by_total_order(parts.run.options, parts.settings))
    return std::make_unique<total_order_schedule>(parts);
  return std::make_unique<cascade_schedule>(parts);
}

// A caller's text longer than the run takes (256 characters or more, for
// names of the design) is refused whole (252), rather than seen with its
// length modulo 256.
bool check_text_lengths(const run_context& run, run_status& status) {
  const sort_request& request = run.request;
  for (const uint16_t length :
       {request.input_spec_length, request.output_name_length, request.control_length})
    if (length > longest_text(run.options)) return fail(status, status::kTextTooLong);
  return true;
}

// Steps 2 to 7 of a run, up to the first pass; false at the first failure.
bool prepare_run(const run_context& run, engine_state& st) {
  run_settings& settings = st.settings;
  run_status& status = st.status;
  if (!check_text_lengths(run, status)) return false;
  if (!parse_statements(run, settings, status)) return false;
  if (!check_output_name(run, settings, status)) return false;
  if (!allocate_sort_area(run.dos, settings, st.area, status)) return false;
  if (!open_input_files(run, settings, status)) return false;
  // The run's work-file set is claimed, and its names checked, when the
  // run first needs a file of it; the header work file is the first.
  st.claim.prepare(run, settings, check_work_file_names);
  if (!settings.keep_header) return true;
  return st.claim.ensure(status) && save_header(run, settings, st.area, st.claim, st.work_files, status);
}

// Steps 2 to 8 of a run: the preparation, then every pass read, selected
// and taken by the run's schedule, and the schedule's finish; false at the
// first failure.
bool run_phases(const run_context& run, engine_state& st) {
  if (!prepare_run(run, st)) return false;
  const run_settings& fixed = st.settings;  // from here on the settings only are read
  run_status& status = st.status;
  const bool selecting = fixed.marks.given(kStmtIncl) || fixed.marks.given(kStmtOmit);
  const std::unique_ptr<pass_schedule> schedule =
      choose_schedule({run, fixed, st.area, st.input, st.work_files, st.output, st.claim, status});
  for (;;) {
    if (!fill_sort_area(run, fixed, st.area, st.input, st.pass, status)) return false;
    if (selecting) evaluate_selection(fixed, st.area, st.pass);
    if (!schedule->take(st.pass)) return false;
    if (st.input.exhausted) break;
  }
  return schedule->finish();
}

}  // namespace

void run_engine(engine_state& st, const sort_request& request) {
  const run_context run = st.context(request);
  if (init_run(st)) {
    // Memory beyond the sort area (the kept runs of the merge) that cannot
    // be had ends the run with a status of its own.
    try {
      run_phases(run, st);
    } catch (const std::bad_alloc&) {
      fail_on_memory(st.status, status::kNoMergeMemory, run.options.memory_bytes,
                     memory_allowance(run.options.threads), run.options.threads, 0);
    }
  }
  st.status.records_written = st.output.records_written();
  if (st.settings.file_type == kBT) btrieve_abandon(run, st.input);
  finish_run(run, st.settings, st.area, st.status);
  st.output.reset();
  st.work_files = work_file_set{};  // the work files still open are closed
  if (st.options.failure) *st.options.failure = st.status.code != 0 ? st.status.facts : failure_facts{};
  st.claim.release();
  if (request.count_target) *request.count_target = static_cast<int16_t>(st.status.records_written & 0xFFFF);
  if (request.status_target) *request.status_target = static_cast<int16_t>(st.status.code);
}

}  // namespace engine
