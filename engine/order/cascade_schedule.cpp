/*
 * Sends each pass in memory to the output file or to a numbered work file, and merges the work
 * files when their limit is reached or the input is over. plan_destination picks the target and
 * advances work.count, which take() then uses to name and store the string.
 */
#include "engine/order/cascade_schedule.h"

#include <algorithm>

#include "engine/order/sort_pass.h"

namespace engine {

pass_plan plan_destination(const sort_request& request, const run_settings& settings,
                           const input_cursor& input, const pass_records& pass, const destination& out,
                           work_file_set& work) {
  pass_plan plan;
  if (settings.marks.given(kStmtSort)) {
    plan.create = true;
    plan.last = true;
    // With SORT, only a first string that already holds all the input goes straight to the output
    // file, even without records. Once a work file exists, the last pass becomes a string too, and
    // finish() merges it.
    if (!(input.exhausted && work.count == 0)) {
      if (pass.descriptors_used == 0) return plan;  // nothing to write: no empty work file
      plan.target = pass_target::work_file;
      // Named with the count before it is raised: the first string gets 0 and leaves work.count at
      // 1.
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

bool cascade_schedule::take(const pass_records& pass) {
  const schedule_parts& p = parts_;
  if (p.settings.marks.given(kStmtSort)) sort_pass(p.settings, p.area, pass);
  pass_plan plan = plan_destination(p.run.request, p.settings, p.input, pass, p.out, p.work);
  if (plan.target == pass_target::nothing) return true;
  if (plan.target == pass_target::work_file && !p.claim.held()) {
    // The first work file: the set is claimed now, which may change its
    // character, and so the name.
    if (!p.claim.ensure(p.status)) return false;
    // plan_destination has already counted this string, hence the minus one.
    plan.name = name_string(p.settings, static_cast<uint16_t>(p.work.count - 1));
  }
  if (!write_output(plan, p.area, pass, p.out, p.input.ended_with_marker))
    return take_failure(p.status, p.out.failure());
  if (plan.target == pass_target::work_file) p.work.strings[p.work.count - 1] = p.out.take_work_file();
  report_pass();
  // After 30 strings (fewer when the run may hold fewer files open) with
  // input left, they are merged into string 1.
  if (p.work.count >= strings_at_once(p.run.options) && !p.input.exhausted)
    return merge(merge_kind::intermediate);
  return true;
}

bool cascade_schedule::finish() { return parts_.work.count == 0 || merge(merge_kind::final); }

bool cascade_schedule::merge(merge_kind kind) { return merge_work_files(parts_, kind); }

void cascade_schedule::report_pass() {
  // Counted even without a listener. take() reports before an intermediate merge, so work_files
  // still shows the unmerged count.
  ++passes_;
  const run_listener* const listener = parts_.run.options.listener;
  if (!listener) return;
  run_progress at;
  at.at = run_progress::stage::reading;
  at.records_read = parts_.input.records_read;
  at.passes = passes_;
  at.work_files = parts_.work.count;
  parts_.run.options.listener->progress(at);
}

}  // namespace engine
