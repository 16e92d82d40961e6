#include "engine/order/hand_over.h"

#include "engine/core/own_names.h"
#include "engine/core/status_codes.h"
#include "engine/order/block_writer.h"
#include "platform/file_handle.h"

namespace engine {

namespace {

constexpr size_t kWriteBuffer = 64 * 1024;

bool write_work_file(const run_context& run, const file_name& name, size_t from, size_t to,
                     const group_merge& merge, dos::file_handle& file, uint16_t& failure) {
  // A name of the run's set: the runner's own stale file goes first, and
  // the name is made anew, exclusively (anything else there refuses it).
  if (!clear_own_name(run.dos, name.data()) || !file.create_new(run.dos, name.data())) {
    failure = status::kCreateDestination;
    return false;
  }
  block_writer writer(kWriteBuffer, [&](const uint8_t* bytes, size_t n) {
    size_t written = 0;
    if (run.dos.write_large(file.get(), bytes, n, written) && written == n) return true;
    failure = status::kWriteOutput;
    return false;
  });
  if (!merge(from, to, [&](const uint8_t* record) { return writer.put(record); }) || !writer.flush())
    return false;
  return true;  // kept open for the merge that reads it
}

}  // namespace

bool write_cascade_strings(const run_context& run, const run_settings& settings,
                           const std::vector<kept_group>& groups, uint32_t merged_passes,
                           const group_merge& merge, work_file_set& work, uint16_t& failure) {
  failure = 0;
  uint16_t strings = 0;
  size_t k = 0;
  if (merged_passes > 0) {
    while (k < groups.size() && groups[k].end_pass() <= merged_passes) ++k;
    if (!write_work_file(run, name_string(settings, strings), 0, k, merge, work.strings[strings], failure))
      return false;
    ++strings;
  }
  for (; k < groups.size(); ++k) {
    if (!write_work_file(run, name_string(settings, strings), k, k + 1, merge, work.strings[strings],
                         failure))
      return false;
    ++strings;
  }
  work.count = strings;
  return true;
}

}  // namespace engine
