// The output phase of one pass.
//
// A pass_plan (made by run control) says where the pass goes: nowhere (a
// sorted pass without records while work files are in use), to the next
// work file, or to the output file; whether the destination must be
// created first; and whether it is finished and closed behind the pass.
// write_output creates the destination when the plan says so, puts the
// records of the pass in descriptor order (306 for a record that does not
// fit even the empty buffer), flushes, and on the last pass finishes the
// output file (a work file has no trailer) and closes it (307). A failure
// is the destination's own (destination::failure()); the caller takes it
// into the run's status.
#pragma once

#include <cstdint>

#include "engine/core/descriptor.h"
#include "engine/core/sort_area.h"
#include "engine/output/destination.h"

namespace engine {

enum class pass_target : uint8_t { nothing, work_file, output_file };

struct pass_plan {
  pass_target target = pass_target::nothing;
  bool create = false;  // the destination is created before the records
  bool last = false;    // the destination is finished and closed behind them
  file_name name;       // the file to create
};

bool write_output(const pass_plan& plan, const sort_area& area, const pass_records& pass, destination& out,
                  bool input_ended_with_marker);

}  // namespace engine
