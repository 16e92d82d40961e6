// The in-memory sort of one pass's descriptor table.
//
// sort_pass orders the descriptors_used / 16 descriptors at
// descriptor_segment by compare_records over st.key_table: a quicksort that
// leaves ranges of 5 entries or fewer alone, then one insertion pass. It
// moves 6 descriptor bytes per exchange, 10 with uses_rrn, 14 with
// uses_rba; records never move. Equal records are never exchanged with each
// other directly, but the sort is not stable. It allocates nothing and
// cannot fail.
#pragma once

#include "engine/engine_state.h"

namespace engine {

void sort_pass(engine_state& st);

}  // namespace engine
