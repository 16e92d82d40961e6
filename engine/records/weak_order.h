// weak_order: whether the record comparison of a run orders its records
// consistently, decided once per run from the key table and the file type.
//
// The merge of sorted passes can follow any schedule only when
// compare_records is a strict weak order (irreflexive, transitive, with
// transitive equality). Then the cascade of work files writes the merge of
// all passes under one total order: the keys, then among equal records the
// later pass first, then the order within the pass; every schedule that
// merges by that order writes the same bytes. When the comparison is not a
// weak order only the cascade with the linear selection gives the run's
// output, and the merge may not stand in any other selection for it.
#pragma once

#include "engine/core/settings.h"

namespace engine {

// True when compare_records over the run's key table is a strict weak order
// on every pair of records that the run can deliver.
bool comparison_is_weak_order(const run_settings& settings);

// The same question for one key of the table.
bool key_is_weak_order(const run_settings& settings, const key_entry& key);

}  // namespace engine
