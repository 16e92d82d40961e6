// engine_state: the one record of a sort run, made of parts that each have
// one owner and one lifetime.
//
//   settings   what the statements ask for; written while the run is
//              prepared (statements, checks, the open step), then const
//              but for the work-file character, which the claim sets
//              when it claims the set
//   area       the sort area's layout; written by allocate_sort_area
//   input      where reading stands; written by the fill
//   pass       the descriptors of the current pass; fill, selection
//   work_files the sorted strings written so far; run control, the merge
//   claim      the run's hold on its work-file set and its list of scratch
//              files; prepared by run control, claimed where the run first
//              needs a work file, given up at the run's end
//   output     the destination that passes and merges write
//   status     the first failure's code and the records written
//
// Run control owns one engine_state per call of run_sort and hands each
// phase the parts it uses; the engine keeps no other state. The run's
// options (the caller's, unchanged for the whole run) are seen by every
// phase through the run_context, and by the destination.
#pragma once

#include "engine/core/descriptor.h"
#include "engine/core/run_context.h"
#include "engine/core/run_status.h"
#include "engine/core/settings.h"
#include "engine/core/sort_area.h"
#include "engine/core/sort_request.h"
#include "engine/core/work_claim.h"
#include "engine/core/work_files.h"
#include "engine/input/input_cursor.h"
#include "engine/output/destination.h"
#include "platform/dos.h"

namespace engine {

// The options of a run that sets none.
const run_options& default_run_options();

struct engine_state {
  explicit engine_state(dos::services& services, const run_options& run_options = default_run_options())
      : dos(services), options(run_options) {}
  engine_state(const engine_state&) = delete;
  engine_state& operator=(const engine_state&) = delete;

  // Back to a fresh run (files still open are closed, an unfinished output
  // is removed, the claim is given up).
  void reset() {
    output.start_run();
    claim.release();
    settings = run_settings{};
    area = sort_area{};
    input = input_cursor{};
    pass = pass_records{};
    work_files = work_file_set{};
    status = run_status{};
  }

  run_context context(const sort_request& request) const { return {dos, request, options}; }

  dos::services& dos;
  const run_options& options;
  run_settings settings;
  sort_area area;
  input_cursor input;
  pass_records pass;
  work_file_set work_files;
  run_status status;
  work_claim claim{dos};
  destination output{dos, options, settings, area, claim, work_files};
};

}  // namespace engine
