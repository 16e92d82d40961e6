// worker_pool: a fixed set of threads that run submitted tasks, for the
// parts of a run that do not touch the run's state: sorting passes in the
// blocks of the sort area they were read into, merging kept runs, and
// merging key ranges of kept runs.
//
// A pool of 0 threads runs every task at once on the submitting thread,
// so a run with one thread has no other thread at all. A task is a
// callable that owns (or is handed) everything it works on; it must not
// call the DOS services, which belong to the run's own thread. wait()
// blocks until every task submitted so far has finished. The destructor
// waits too. run_pending() lets a thread that would otherwise wait (the
// run's own, when every pass slot is taken) take its turn at the queue;
// tasks are taken in the order they came, whichever thread takes them.
#pragma once

#include <condition_variable>
#include <cstddef>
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

  void submit(std::function<void()> task);
  // Runs the oldest task that no thread has taken yet on the caller's
  // thread; false when there is none.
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
  std::deque<std::function<void()>> tasks_;
  size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace engine
