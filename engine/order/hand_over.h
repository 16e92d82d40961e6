// hand_over: the work files the cascade would have at the point where the
// total-order schedule hands a run over to it.
//
// String 1 is the merge of the groups of passes that the cascade has
// merged into its string 1 (those up to merged_passes), then every later
// group is a string of its own (one pass each: groups of passes in
// temporary files never reach behind the last point at which the cascade
// merged). The cascade goes on from these files and fails as it would
// have. A work file that cannot be created or written gives the code of
// the same failure of a pass's work file (210, 240); each stays open in
// `work` for the merge that reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/run_context.h"
#include "engine/core/settings.h"
#include "engine/core/work_files.h"
#include "engine/order/spill_policy.h"

namespace engine {

// Merges the groups [from, to) into sink, which takes each work record
// and answers false to stop; false when the merge fails (its own failure
// reported) or the sink stops.
using group_merge =
    std::function<bool(size_t from, size_t to, const std::function<bool(const uint8_t*)>& sink)>;

// Writes the strings and sets work.count. False on failure; failure then
// holds the code of this step's own failure, 0 when the merge failed.
bool write_cascade_strings(const run_context& run, const run_settings& settings,
                           const std::vector<kept_group>& groups, uint32_t merged_passes,
                           const group_merge& merge, work_file_set& work, uint16_t& failure);

}  // namespace engine
