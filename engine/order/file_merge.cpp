#include "engine/order/file_merge.h"

#include <cstring>

#include "engine/core/status_codes.h"
#include "engine/order/block_writer.h"
#include "engine/order/loser_tree.h"
#include "engine/order/run_source.h"

namespace engine {

namespace {

// Writes bytes at the file's end as the task counts it; false with the
// task's failure set when the write fails or comes back short.
bool write_out(file_merge_task& task, const uint8_t* bytes, size_t count) {
  size_t written = 0;
  int error = 0;
  const bool ok = task.output->write_at(task.written, bytes, count, written, error);
  task.written += written;
  if (ok && written == count) return true;
  task.failure = status::kWriteOutput;
  task.error = error;
  return false;
}

}  // namespace

void run_file_merge(const run_settings& settings, const key_plan& plan, file_merge_task& task) {
  if (task.inputs.size() == 1 && task.inputs[0].run != nullptr) {
    const kept_run& run = *task.inputs[0].run;
    if (run.size > 0) write_out(task, run.bytes, run.size);
    return;
  }
  std::vector<run_source> sources;
  sources.reserve(task.inputs.size());
  for (const file_merge_task::input& in : task.inputs) {
    if (in.run != nullptr) sources.emplace_back(in.run->begin(), in.run->end(), in.run->prefix);
    else sources.emplace_back(*in.file, in.size, task.read_block);
  }
  block_writer writer(task.write_buffer,
                      [&task](const uint8_t* bytes, size_t n) { return write_out(task, bytes, n); });
  const bool merged =
      merge_runs(settings, plan, sources, [&writer](const uint8_t* record) { return writer.put(record); }) &&
      writer.flush();
  if (!merged && task.failure == 0) {
    task.failure = first_failure(sources);
    if (task.failure == 0) task.failure = status::kReadWorkBlock;
  }
  // The files read are merged into the new one and go once the task is
  // settled; their pages go here.
  if (task.failure == 0)
    for (const file_merge_task::input& in : task.inputs)
      if (in.file != nullptr) in.file->drop_contents();
}

void file_merge_tracker::mark_done(file_merge_task& task) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    task.done = true;
  }
  ended_.notify_all();
}

bool file_merge_tracker::done(const file_merge_task& task) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return task.done;
}

void file_merge_tracker::wait(const file_merge_task& task) {
  std::unique_lock<std::mutex> lock(mutex_);
  ended_.wait(lock, [&task] { return task.done; });
}

}  // namespace engine
