// The CPUs a process may use: its affinity mask, and a cgroup's CPU quota
// on the path from its cgroup up to the root.
#include "platform/usable_cpus.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/run_options_environment.h"
#include "platform/dos.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::write_file;

// The first `n` CPUs of the calling thread's mask; empty when it has fewer.
std::vector<int> first_cpus(size_t n) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int c = 0; c < CPU_SETSIZE && cpus.size() < n; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  if (cpus.size() < n) cpus.clear();
  return cpus;
}

// usable_cpus() and the default of threads_setting in a thread bound to
// the given CPUs (as `taskset -c` binds a process).
void on_cpus(const std::vector<int>& cpus, unsigned& usable, uint16_t& threads) {
  std::thread t([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int c : cpus) CPU_SET(c, &set);
    ASSERT_EQ(::sched_setaffinity(0, sizeof set, &set), 0);
    usable = dos::usable_cpus("/nonexistent/cgroup", "/nonexistent");
    std::string error;
    ::unsetenv("SORTRUN_THREADS");
    ASSERT_TRUE(engine::threads_setting(threads, error));
  });
  t.join();
}

TEST(UsableCpus, FollowTheAffinityMask) {
  for (const size_t n : {size_t{1}, size_t{2}}) {
    const std::vector<int> cpus = first_cpus(n);
    if (cpus.empty()) GTEST_SKIP() << "fewer than " << n << " CPUs to bind to";
    unsigned usable = 0;
    uint16_t threads = 0;
    on_cpus(cpus, usable, threads);
    EXPECT_EQ(usable, n);
    // Without a quota in the real cgroup files the default is the mask too.
    EXPECT_LE(threads, n);
    EXPECT_GE(threads, 1);
  }
}

TEST(UsableCpus, ReadTheQuotaOfCpuMax) {
  struct row {
    const char* text;
    unsigned cpus;
  };
  const row rows[] = {{"max 100000\n", 0},   {"200000 100000\n", 2}, {"150000 100000\n", 2},
                      {"50000 100000\n", 1}, {"100000 100000", 1},   {"", 0},
                      {"garbage\n", 0},      {"100 0\n", 0},         {"800000 100000\n", 8}};
  for (const row& r : rows) EXPECT_EQ(dos::cpus_of_cpu_max(r.text), r.cpus) << r.text;
}

class UsableCpusCgroup : public testing_support::ScratchDir {};

TEST_F(UsableCpusCgroup, TheTightestQuotaOnThePathCounts) {
  const std::vector<int> cpus = first_cpus(4);
  if (cpus.empty()) GTEST_SKIP() << "fewer than 4 CPUs";
  std::filesystem::create_directories("root/a/b");
  write_file("cgroup", "12:cpu:/ignored\n0::/a/b\n");
  unsigned usable = 0;
  std::thread t([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int c : cpus) CPU_SET(c, &set);
    ASSERT_EQ(::sched_setaffinity(0, sizeof set, &set), 0);
    // No cpu.max files: the mask.
    EXPECT_EQ(dos::usable_cpus("cgroup", "root"), 4u);
    write_file("root/a/b/cpu.max", "200000 100000\n");
    EXPECT_EQ(dos::usable_cpus("cgroup", "root"), 2u);
    write_file("root/a/cpu.max", "50000 100000\n");  // a parent's quota is tighter
    EXPECT_EQ(dos::usable_cpus("cgroup", "root"), 1u);
    write_file("root/a/cpu.max", "max 100000\n");
    write_file("root/a/b/cpu.max", "1600000 100000\n");  // more than the mask allows
    EXPECT_EQ(dos::usable_cpus("cgroup", "root"), 4u);
    write_file("cgroup", "0::/\n");
    write_file("root/cpu.max", "300000 100000\n");
    EXPECT_EQ(dos::usable_cpus("cgroup", "root"), 3u);
    write_file("cgroup", "1:name=systemd:/\n");  // no cgroup v2 line
    usable = dos::usable_cpus("cgroup", "root");
  });
  t.join();
  EXPECT_EQ(usable, 4u);
}

// The descriptors left under the limit: each one opened takes one, and a
// lower limit leaves fewer.
TEST(FreeDescriptors, FollowTheLimitAndTheOpenFiles) {
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  const unsigned before = dos::free_descriptors();
  if (before == 0) GTEST_SKIP() << "no limit of open files here";
  ASSERT_GT(before, 10u);
  int fds[4];
  for (int& fd : fds) fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(dos::free_descriptors(), before - 4);
  for (const int fd : fds) ::close(fd);
  EXPECT_EQ(dos::free_descriptors(), before);
  rlimit low = old;
  low.rlim_cur = old.rlim_cur - (before - 10);  // ten left
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  EXPECT_EQ(dos::free_descriptors(), 10u);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
}

}  // namespace
