// The in-memory sort of one pass's descriptor table.
//
// sort_pass orders the descriptors of the pass by compare_records over the
// settings' key table: a quicksort that
// leaves ranges of 5 entries or fewer alone, then one insertion pass. It
// moves 6 descriptor bytes per exchange, 10 with uses_rrn, 14 with
// uses_rba; records never move. Equal records are never exchanged with each
// other directly, but the sort is not stable. It allocates nothing and
// cannot fail.
#pragma once

#include "engine/descriptor.h"
#include "engine/settings.h"
#include "engine/sort_area.h"

namespace engine {

void sort_pass(const run_settings& settings, const sort_area& area, const pass_records& pass);

}  // namespace engine
