// file_merge: one merge into a temporary file, made on a worker thread.
//
// The schedule hands a task the runs it reads (runs in memory, held by
// the task until it is done, and temporary files, read through their
// channels in blocks of read_block) and the channel of the new file it
// writes, in large writes of write_buffer bytes at the positions it
// counts itself. A single run in memory is its own merge: its bytes are
// the file's, written as they stand. The task never calls the DOS
// services and holds no status: its outcome is a value (what it wrote, or
// the code of its failure with the system's reason), which the schedule
// reads once the task is marked done and turns into the run's status
// there. A failure stops the task at once; the file it wrote to is the
// schedule's to remove. After a merge that went well the files it read
// give up their bytes at once (dos::file_channel::drop_contents), so
// that their removal on the run's thread is quick.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/settings.h"
#include "engine/order/kept_run.h"
#include "engine/order/memory_budget.h"
#include "engine/records/compare.h"
#include "platform/dos.h"

namespace engine {

struct file_merge_task {
  // One input: a run in memory (run set) or a temporary file.
  struct input {
    std::shared_ptr<kept_run> run;
    dos::file_channel* file = nullptr;
    uint64_t size = 0;  // of the file
  };
  std::vector<input> inputs;  // in the order of their passes
  size_t read_block = 0;      // of each file input
  size_t write_buffer = 0;
  dos::file_channel* output = nullptr;
  memory_hold blocks;  // the budget's bytes of the read blocks

  // The outcome, for the schedule once done.
  uint64_t written = 0;
  uint16_t failure = 0;  // 0, or 240 (a write), 313 or 314 (a read)
  int error = 0;         // the system's reason of a failed write
  bool done = false;     // under the tracker's lock
};

// Runs the task on the calling thread.
void run_file_merge(const run_settings& settings, const key_plan& plan, file_merge_task& task);

// Marks tasks done under one lock, so that the schedule can see which are
// over and wait for one.
class file_merge_tracker {
 public:
  void mark_done(file_merge_task& task);
  bool done(const file_merge_task& task);
  void wait(const file_merge_task& task);

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
};

}  // namespace engine
