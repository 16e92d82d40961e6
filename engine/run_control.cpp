// Run control. One engine_state per run; every phase returns success or
// failure and leaves its status code in the run's status; the first failure
// skips to finish_run, which always runs, and the caller always receives a
// count and a status. After finish_run an output file that was not
// completed is removed (the output file stays as it was) and the
// work-file claim is given up.
#include "engine/run_control.h"

#include <algorithm>
#include <new>
#include <optional>

#include "engine/core/sort_area.h"
#include "engine/core/status_codes.h"
#include "engine/input/btrieve.h"
#include "engine/input/input_files.h"
#include "engine/input/record_reading.h"
#include "engine/input/selection.h"
#include "engine/memory_variables.h"
#include "engine/order/cascade_merge.h"
#include "engine/order/kept_passes.h"
#include "engine/order/sort_pass.h"
#include "engine/statements/statements.h"

namespace engine {

bool init_run(engine_state& st) {
  st.reset();
  if (st.dos.version_major() < 2) return fail(st.status, status::kDosVersion);
  return true;
}

pass_plan plan_destination(const sort_request& request, const run_settings& settings,
                           const input_cursor& input, const pass_records& pass, const destination& out,
                           work_file_set& work) {
  pass_plan plan;
  if (settings.marks.given(kStmtSort)) {
    plan.create = true;
    plan.last = true;
    if (!(input.exhausted && work.count == 0)) {
      if (pass.descriptors_used == 0) return plan;  // nothing to write: no empty work file
      plan.target = pass_target::work_file;
      const file_name name = name_string(settings, work.count);
      plan.name = name;
      ++work.count;
      return plan;
    }
  } else {
    plan.create = !out.is_open();
    plan.last = input.exhausted;
  }
  plan.target = pass_target::output_file;
  plan.name = output_file_name(request);
  return plan;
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

// Tells the listener where reading stands, behind each pass written.
// (The merge reports its own progress.)
void report_pass(const run_context& run, const engine_state& st, uint32_t passes) {
  if (!run.options.listener) return;
  run_progress at;
  at.at = run_progress::stage::reading;
  at.records_read = st.input.records_read;
  at.passes = passes;
  at.work_files = st.work_files.count;
  run.options.listener->progress(at);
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

// A run with SORT may write work files, one that keeps a header writes
// the header work file.
bool uses_work_files(const run_settings& settings) {
  return settings.marks.given(kStmtSort) || settings.keep_header;
}

// Steps 2 to 8 of a run; false at the first failure.
bool run_phases(const run_context& run, engine_state& st) {
  run_settings& settings = st.settings;
  run_status& status = st.status;
  if (!check_text_lengths(run, status)) return false;
  if (!parse_statements(run, settings, status)) return false;
  if (!check_output_name(run, settings, status)) return false;
  if (!allocate_sort_area(run.dos, settings, st.area, status)) return false;
  if (!open_input_files(run, settings, status)) return false;
  // The run's work-file set is claimed and its names checked before the
  // first file is created.
  if (uses_work_files(settings)) {
    if (!st.claim.acquire(settings, status, run.options.listener)) return false;
    if (!check_work_file_names(run, settings, st.claim.requested(), status)) return false;
  }
  if (settings.keep_header && !save_header(run, settings, st.area, st.claim, status)) return false;
  const run_settings& fixed = settings;  // from here on the settings only are read
  const bool selecting = fixed.marks.given(kStmtIncl) || fixed.marks.given(kStmtOmit);
  const bool sorting = fixed.marks.given(kStmtSort);
  uint32_t passes = 0;
  // Runs whose comparison allows it keep their sorted passes and merge
  // them once (kept_passes.h); the others, and any run kept_passes hands
  // back, go through the cascade of work files.
  std::optional<kept_passes> kept;
  if (merges_by_total_order(run.options, fixed)) kept.emplace(run, fixed, st.area, st.claim, status);
  bool cascade = !kept.has_value();
  for (;;) {
    if (!fill_sort_area(run, fixed, st.area, st.input, st.pass, status)) return false;
    if (selecting) evaluate_selection(fixed, st.area, st.pass);
    if (!cascade && !(st.input.exhausted && kept->empty())) {
      const kept_passes::outcome outcome =
          kept->keep(st.pass, st.input.exhausted, st.work_files, st.output, st.input.ended_with_marker);
      if (outcome == kept_passes::outcome::failed) return false;
      if (outcome != kept_passes::outcome::cascade_now) {
        report_pass(run, st, ++passes);  // progress: one report per pass
        cascade = outcome == kept_passes::outcome::cascade_next;
        if (st.input.exhausted) break;
        continue;
      }
      cascade = true;
    }
    if (sorting) sort_pass(fixed, st.area, st.pass);
    const pass_plan plan = plan_destination(run.request, fixed, st.input, st.pass, st.output, st.work_files);
    if (plan.target != pass_target::nothing) {
      if (!write_output(plan, st.area, st.pass, st.output, st.input.ended_with_marker)) return false;
      report_pass(run, st, ++passes);  // progress: one report per pass
      if (st.work_files.count >= kMaxWorkFiles && !st.input.exhausted) {
        if (!merge_work_files(run, fixed, st.area, st.work_files, merge_kind::intermediate, st.output,
                              st.input.ended_with_marker, status))
          return false;
        continue;
      }
    }
    if (st.input.exhausted) break;
  }
  if (!cascade)
    return kept->empty() || kept->final_merge(st.output, st.input.ended_with_marker, st.work_files);
  if (st.work_files.count != 0)
    return merge_work_files(run, fixed, st.area, st.work_files, merge_kind::final, st.output,
                            st.input.ended_with_marker, status);
  return true;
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
      fail(st.status, status::kNoMergeMemory);
    }
  }
  if (st.settings.file_type == kBT) btrieve_abandon(run, st.input);
  finish_run(run, st.settings, st.area, st.status);
  st.output.reset();
  if (st.options.failure) *st.options.failure = st.status.code != 0 ? st.status.facts : failure_facts{};
  st.claim.release();
  if (request.count_target) *request.count_target = static_cast<int16_t>(st.status.records_written & 0xFFFF);
  if (request.status_target) *request.status_target = static_cast<int16_t>(st.status.code);
}

}  // namespace engine
