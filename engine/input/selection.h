// Record selection by the INCL or OMIT condition list, and compaction of
// the descriptor table.
#pragma once

#include "engine/core/descriptor.h"
#include "engine/core/settings.h"
#include "engine/core/sort_area.h"

namespace engine {

// Marks every descriptor of the pass kept or dropped by the conditions
// (with OMIT the list's result is inverted), then compacts the table.
void evaluate_selection(const run_settings& settings, const sort_area& area, pass_records& pass);

// Removes the descriptors marked dropped, keeping the order of the others.
void compact_descriptors(const sort_area& area, pass_records& pass);

}  // namespace engine
