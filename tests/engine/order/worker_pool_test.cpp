#include "engine/order/worker_pool.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A task that a waiting thread takes from the queue runs there, in the
// order the tasks came, and wait() still counts it.
TEST(WorkerPool, AWaitingThreadRunsTheOldestTaskNoWorkerHasTaken) {
  engine::worker_pool pool(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> worker_busy{false};
  pool.submit([&] {
    worker_busy = true;
    released.wait();  // keeps the only worker busy
  });
  while (!worker_busy) std::this_thread::yield();
  std::vector<int> order;
  std::thread::id ran_on;
  pool.submit([&] {
    order.push_back(1);
    ran_on = std::this_thread::get_id();
  });
  pool.submit([&] { order.push_back(2); });
  EXPECT_TRUE(pool.run_pending());
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_TRUE(pool.run_pending());
  EXPECT_FALSE(pool.run_pending());  // nothing left waiting
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  release.set_value();
  pool.wait();
}

// A long task (a stretch merge) is left to the workers: the waiting
// thread takes the short task behind it, and then finds nothing.
TEST(WorkerPool, AWaitingThreadLeavesLongTasksToTheWorkers) {
  engine::worker_pool pool(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> worker_busy{false};
  pool.submit([&] {
    worker_busy = true;
    released.wait();
  });
  while (!worker_busy) std::this_thread::yield();
  std::atomic<int> long_ran{0};
  std::thread::id long_ran_on;
  bool short_ran = false;
  pool.submit(
      [&] {
        long_ran_on = std::this_thread::get_id();
        ++long_ran;
      },
      engine::worker_pool::task_length::long_task);
  pool.submit([&] { short_ran = true; });
  EXPECT_TRUE(pool.run_pending());
  EXPECT_TRUE(short_ran);
  EXPECT_EQ(long_ran, 0);
  EXPECT_FALSE(pool.run_pending());
  release.set_value();
  pool.wait();
  EXPECT_EQ(long_ran, 1);
  EXPECT_NE(long_ran_on, std::this_thread::get_id());
}

// wait() runs the short tasks left itself: here the only worker waits
// for a task behind its own, which without that would not run before
// the worker gives up.
TEST(WorkerPool, WaitRunsTheShortTasksNoWorkerHasTaken) {
  engine::worker_pool pool(1);
  std::promise<void> second_ran;
  std::future<void> seen = second_ran.get_future();
  std::atomic<bool> worker_busy{false};
  bool worker_saw_it = false;
  pool.submit([&] {
    worker_busy = true;
    worker_saw_it = seen.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  });
  while (!worker_busy) std::this_thread::yield();
  std::thread::id ran_on;
  pool.submit([&] {
    ran_on = std::this_thread::get_id();
    second_ran.set_value();
  });
  pool.wait();
  EXPECT_TRUE(worker_saw_it);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(WorkerPool, WithoutThreadsEveryTaskRunsAtOnceAndNoneWaits) {
  engine::worker_pool pool(0);
  int runs = 0;
  pool.submit([&] { ++runs; });
  EXPECT_EQ(runs, 1);
  pool.submit([&] { ++runs; }, engine::worker_pool::task_length::long_task);
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(pool.run_pending());
  pool.wait();
}

}  // namespace
