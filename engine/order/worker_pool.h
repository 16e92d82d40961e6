// worker_pool: a fixed set of threads that run submitted tasks, for the
// parts of a run that do not touch the run's state: sorting passes in
// blocks of the sort area, merging runs kept in memory and merging key
// ranges of them.
//
// A pool of 0 threads runs every task at once on the submitting thread,
// so a run with one thread has no other thread at all. A task is a
// callable that owns (or is handed) everything it works on; it must not
// call the DOS services, which belong to the run's own thread. wait()
// runs the short tasks no worker has taken yet, then blocks until every
// task submitted so far has finished. The destructor
// waits too. run_pending() lets a thread that would otherwise wait (the
// run's own, when every pass slot is taken or a part of the final merge
// is not ready) take its turn at the queue, but only tasks submitted as
// short ones: a long task (a merge of a whole stretch of passes) on the
// run's thread would stop the fill while the workers run dry. Workers
// take tasks in the order they came; a waiting thread takes the oldest
// short one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class worker_pool {
 public:
  explicit worker_pool(unsigned threads);
  ~worker_pool();
  worker_pool(const worker_pool&) = delete;
  worker_pool& operator=(const worker_pool&) = delete;

  enum class task_length : uint8_t { short_task, long_task };
  void submit(std::function<void()> task, task_length length = task_length::short_task);
  // Runs the oldest short task that no thread has taken yet on the
  // caller's thread; false when there is none.
  bool run_pending();
  void wait();
  unsigned threads() const { return static_cast<unsigned>(workers_.size()); }

 private:
  void work();
  // A task taken from the queue has ended.
  void finished();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  struct queued {
    std::function<void()> run;
    task_length length;
  };
  std::deque<queued> tasks_;
  size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace engine
