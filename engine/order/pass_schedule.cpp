/*
 * Picks a run's schedule from its options and settings, and passes sole ownership of the new
 * object to the caller.
 */
#include "engine/order/pass_schedule.h"

#include "engine/order/cascade_schedule.h"
#include "engine/order/total_order_schedule.h"

namespace engine {

std::unique_ptr<pass_schedule> choose_schedule(const schedule_parts& parts) {
  if (merges_by_total_order(parts.run.options, parts.settings))
    return std::make_unique<total_order_schedule>(parts);
  return std::make_unique<cascade_schedule>(parts);
}

}  // namespace engine
