/*
 * Drives one pass through the destination as a chain of steps that stops at the first false.
 */
#include "engine/output/output.h"

#include "engine/core/status_codes.h"

namespace engine {

bool write_output(const pass_plan& plan, const sort_area& area, const pass_records& pass, destination& out,
                  bool input_ended_with_marker) {
  // A target of nothing also gives output_file here; kind matters only when the plan creates.
  const destination_kind kind =
      plan.target == pass_target::work_file ? destination_kind::work_file : destination_kind::output_file;
  if (plan.create && !out.create(plan.name.data(), kind)) return false;
  const uint16_t count = pass.count();
  for (uint16_t i = 0; i < count; ++i)
    if (!out.put(descriptor_at(area, i), status::kRecordExceedsBuffer)) return false;
  // Records still buffered must reach the file before the trailer, which bypasses the buffer.
  if (!out.flush()) return false;
  if (!plan.last) return true;
  if (!out.finish(input_ended_with_marker)) return false;
  return out.close(status::kCloseDestination);
}

}  // namespace engine
