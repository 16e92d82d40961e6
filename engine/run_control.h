// Run control: the phases of one sort run in their order, the pass loop,
// the planning of each pass's destination, initialisation and clean-up.
//
// run_engine calls: init_run, parse_statements, check_output_name,
// allocate_sort_area, open_input_files, save_header (keep_header), then per
// pass fill_sort_area, evaluate_selection (INCL/OMIT), sort_pass (SORT),
// plan_destination, write_output and, after 30 work files with input left,
// an intermediate merge; then the final merge when work files exist; and
// always finish_run. The first failure skips to finish_run. Results go to
// the request's count and status targets.
#pragma once

#include "engine/engine_state.h"

namespace engine {

bool init_run(engine_state& st, const sort_request& request);

enum class destination { write, nothing_to_write };
destination plan_destination(engine_state& st);

void finish_run(engine_state& st);

// Runs the whole request on st; stores count and status in the targets.
void run_engine(engine_state& st, const sort_request& request);

}  // namespace engine
