// The in-memory sort of one pass's descriptor table.
//
// sort_pass orders the descriptors of the pass by compare_records over the
// settings' key table: a quicksort that
// leaves ranges of 5 entries or fewer alone, then one insertion pass. It
// moves 6 descriptor bytes per exchange, 10 with uses_rrn, 14 with
// uses_rba; records never move. Equal records are never exchanged with each
// other directly, but the sort is not stable. It cannot fail: where the
// scratch arrays of a thread (key prefixes) cannot be had, it sorts
// without them, to the same order.
#pragma once

#include "engine/core/descriptor.h"
#include "engine/core/settings.h"
#include "engine/core/sort_area.h"

namespace engine {

void sort_pass(const run_settings& settings, const sort_area& area, const pass_records& pass);

// A descriptor table and the records it points at, wherever they lie: the
// record of a descriptor with segment s and offset o is at
// records + (s - first_segment) * 16 + o. The sort area is one such view; a
// copy of a pass's chunks and descriptors (sorted away from the area while
// the next pass is read) is another, and sorts to the same order.
struct pass_view {
  uint8_t* descriptors;
  uint16_t count;
  const uint8_t* records;
  uint16_t first_segment;
};

// The same sort on any view.
void sort_descriptors(const run_settings& settings, const pass_view& pass);

}  // namespace engine
