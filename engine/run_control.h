// Run control: the phases of one sort run in their order, the pass loop,
// initialisation and clean-up.
//
// run_engine calls: init_run, then (after refusing a text of 256
// characters or more, 252) parse_statements, check_output_name,
// allocate_sort_area, open_input_files, the preparation of the
// work-file claim (which claims the set, 249, and checks its names, 211,
// when the run first needs a work file), save_header (keep_header, after
// the claim), then per
// pass fill_sort_area, evaluate_selection (INCL/OMIT) and the take of the
// run's schedule (engine/order/pass_schedule.h), which writes, keeps or
// merges the pass; then the schedule's finish, the final merge where it
// needs one; and always finish_run. The first failure skips to finish_run. Results go to
// the request's count and status targets.
#pragma once

#include "engine/engine_state.h"
#include "engine/output/output.h"

namespace engine {

// Resets the state for a new run; 228 when the DOS version is below 2.
bool init_run(engine_state& st);

// The clean-up that always runs: the memory-variable files when asked for,
// the sort area given back (317), and after a successful run the header
// work file deleted (320).
void finish_run(const run_context& run, const run_settings& settings, sort_area& area, run_status& status);

// Runs the whole request on st with st's options; stores count and status
// in the targets, and the facts of a failure in options.failure.
void run_engine(engine_state& st, const sort_request& request);

}  // namespace engine
