#include "engine/order/worker_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace engine {

worker_pool::worker_pool(unsigned threads) {
  workers_.reserve(threads);
  // A thread the system does not give (no memory for its stack) only
  // makes the pool smaller; with none the tasks run on the caller's thread.
  try {
    for (unsigned k = 0; k < threads; ++k) workers_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
  }
}

worker_pool::~worker_pool() {
  wait();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void worker_pool::submit(std::function<void()> task, task_length length) {
  if (workers_.empty()) {
    task();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back({std::move(task), length});
  }
  wake_.notify_one();
}

bool worker_pool::run_pending() {
  std::function<void()> task;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto oldest = std::find_if(tasks_.begin(), tasks_.end(),
                                     [](const queued& q) { return q.length == task_length::short_task; });
    if (oldest == tasks_.end()) return false;
    task = std::move(oldest->run);
    tasks_.erase(oldest);
    ++running_;
  }
  task();
  finished();
  return true;
}

void worker_pool::finished() {
  std::lock_guard<std::mutex> lock(mutex_);
  --running_;
  if (tasks_.empty() && running_ == 0) idle_.notify_all();
}

void worker_pool::wait() {
  // The waiting thread takes its share of the short tasks left.
  while (run_pending()) {
  }
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return tasks_.empty() && running_ == 0; });
}

void worker_pool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front().run);
      tasks_.pop_front();
      ++running_;
    }
    task();
    finished();
  }
}

}  // namespace engine
