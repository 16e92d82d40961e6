// The CPUs a process may use: its affinity mask, and a cgroup's CPU quota
// on the path from its cgroup up to the root.
#include "platform/usable_cpus.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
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
    usable = dos::usable_cpus_under("/nonexistent");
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
                      {"garbage\n", 0},      {"100 0\n", 0},         {"800000 100000\n", 8},
                      {"-5 100000\n", 0}};
  for (const row& r : rows) EXPECT_EQ(dos::cpus_of_cpu_max(r.text), r.cpus) << r.text;
}

TEST(UsableCpus, ReadTheQuotaOfCfsFiles) {
  struct row {
    const char* quota;
    const char* period;
    unsigned cpus;
  };
  const row rows[] = {{"-1\n", "100000\n", 0},   {"200000\n", "100000\n", 2}, {"250000\n", "100000\n", 3},
                      {"1000\n", "100000\n", 1}, {"100000\n", "0\n", 0},      {"", "100000\n", 0},
                      {"100000\n", "none\n", 0}, {"0\n", "100000\n", 0}};
  for (const row& r : rows) EXPECT_EQ(dos::cpus_of_cfs_quota(r.quota, r.period), r.cpus) << r.quota;
}

// A fake tree of /proc/self and the cgroup mounts under the scratch
// folder: each case writes its files and names the quota they set (0:
// none). The answer is that quota where the mask allows it, else the mask.
struct tree_case {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;
  unsigned quota;
};

const std::string kV1Mount =
    "37 36 0:33 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:8 - cgroup cgroup rw,cpu,cpuacct\n";
const std::string kV2Mount = "46 36 0:42 / /sys/fs/cgroup rw,relatime shared:9 - cgroup2 cgroup2 rw\n";
const std::string kV1Dir = "sys/fs/cgroup/cpu,cpuacct";

const tree_case kTrees[] = {
    {"V1QuotaOfTheOwnCgroup",
     {{"proc/self/cgroup", "4:cpu,cpuacct:/docker/c1\n1:name=systemd:/\n"},
      {"proc/self/mountinfo", kV1Mount},
      {kV1Dir + "/docker/c1/cpu.cfs_quota_us", "150000\n"},
      {kV1Dir + "/docker/c1/cpu.cfs_period_us", "100000\n"}},
     2},
    {"V1NoQuota",
     {{"proc/self/cgroup", "4:cpu,cpuacct:/docker/c1\n"},
      {"proc/self/mountinfo", kV1Mount},
      {kV1Dir + "/docker/c1/cpu.cfs_quota_us", "-1\n"},
      {kV1Dir + "/docker/c1/cpu.cfs_period_us", "100000\n"}},
     0},
    {"V1ParentTighter",
     {{"proc/self/cgroup", "4:cpu,cpuacct:/docker/c1\n"},
      {"proc/self/mountinfo", kV1Mount},
      {kV1Dir + "/docker/c1/cpu.cfs_quota_us", "-1\n"},
      {kV1Dir + "/docker/c1/cpu.cfs_period_us", "100000\n"},
      {kV1Dir + "/docker/cpu.cfs_quota_us", "50000\n"},
      {kV1Dir + "/docker/cpu.cfs_period_us", "100000\n"}},
     1},
    // In a container the mount shows the container's own cgroup at its top.
    {"V1MountRootIsTheCgroup",
     {{"proc/self/cgroup", "3:cpu:/kubepods/pod7\n"},
      {"proc/self/mountinfo",
       "50 40 0:30 /kubepods/pod7 /sys/fs/cgroup/cpu ro,nosuid - cgroup cgroup rw,cpu\n"},
      {"sys/fs/cgroup/cpu/cpu.cfs_quota_us", "100000\n"},
      {"sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
     1},
    {"V1OnlyTheCpuControllerCounts",
     {{"proc/self/cgroup", "2:cpuacct,cpuset:/a\n"},
      {"proc/self/mountinfo", "37 36 0:33 / /sys/fs/cgroup/cpuacct rw - cgroup cgroup rw,cpuacct,cpuset\n"},
      {"sys/fs/cgroup/cpuacct/a/cpu.cfs_quota_us", "100000\n"},
      {"sys/fs/cgroup/cpuacct/a/cpu.cfs_period_us", "100000\n"}},
     0},
    {"V1MountPathWithABlank",
     {{"proc/self/cgroup", "4:cpu:/a\n"},
      {"proc/self/mountinfo", "37 36 0:33 / /cg\\040cpu rw - cgroup cgroup rw,cpu\n"},
      {"cg cpu/a/cpu.cfs_quota_us", "100000\n"},
      {"cg cpu/a/cpu.cfs_period_us", "100000\n"}},
     1},
    {"V1PeriodMissing",
     {{"proc/self/cgroup", "4:cpu:/a\n"},
      {"proc/self/mountinfo", "37 36 0:33 / /cg rw - cgroup cgroup rw,cpu\n"},
      {"cg/a/cpu.cfs_quota_us", "100000\n"}},
     0},
    {"V2QuotaAndATighterParent",
     {{"proc/self/cgroup", "0::/a/b\n"},
      {"proc/self/mountinfo", kV2Mount},
      {"sys/fs/cgroup/a/b/cpu.max", "200000 100000\n"},
      {"sys/fs/cgroup/a/cpu.max", "50000 100000\n"}},
     1},
    {"V2OfAHybridSystem",
     {{"proc/self/cgroup", "1:cpu:/\n0::/u\n"},
      {"proc/self/mountinfo", kV1Mount + "46 36 0:42 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"},
      {"sys/fs/cgroup/unified/u/cpu.max", "100000 100000\n"}},
     1},
    {"TheTighterOfBothHierarchies",
     {{"proc/self/cgroup", "4:cpu,cpuacct:/x\n0::/x\n"},
      {"proc/self/mountinfo", kV1Mount + "46 36 0:42 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"},
      {"sys/fs/cgroup/unified/x/cpu.max", "300000 100000\n"},
      {kV1Dir + "/x/cpu.cfs_quota_us", "80000\n"},
      {kV1Dir + "/x/cpu.cfs_period_us", "100000\n"}},
     1},
    {"V2WithoutMountinfoAtTheUsualPlace",
     {{"proc/self/cgroup", "0::/\n"}, {"sys/fs/cgroup/cpu.max", "100000 100000\n"}},
     1},
    {"NoCgroupLine", {{"proc/self/cgroup", "1:name=systemd:/\n"}, {"proc/self/mountinfo", kV2Mount}}, 0},
};

class UsableCpusTree : public testing_support::ScratchDir, public ::testing::WithParamInterface<tree_case> {};

TEST_P(UsableCpusTree, QuotasOfBothHierarchiesCount) {
  const unsigned mask = dos::usable_cpus_under(dir_ + "/none");  // nothing to read: the mask alone
  ASSERT_GE(mask, 1u);
  const std::string root = dir_ + "/root";
  for (const auto& [name, text] : GetParam().files) {
    const std::filesystem::path path = root + "/" + name;
    std::filesystem::create_directories(path.parent_path());
    write_file(path.string(), text);
  }
  const unsigned quota = GetParam().quota;
  EXPECT_EQ(dos::usable_cpus_under(root), quota == 0 ? mask : std::min(quota, mask));
}

INSTANTIATE_TEST_SUITE_P(Trees, UsableCpusTree, ::testing::ValuesIn(kTrees),
                         [](const ::testing::TestParamInfo<tree_case>& c) {
                           return std::string(c.param.name);
                         });

// A quota above the mask leaves the mask: bound to one CPU, a quota of two
// still gives one.
TEST_F(UsableCpusTree, AQuotaAboveTheMaskLeavesTheMask) {
  const std::vector<int> cpus = first_cpus(1);
  ASSERT_FALSE(cpus.empty());
  const std::string root = dir_ + "/root";
  std::filesystem::create_directories(root + "/proc/self");
  std::filesystem::create_directories(root + "/cg/a");
  write_file(root + "/proc/self/cgroup", "4:cpu:/a\n");
  write_file(root + "/proc/self/mountinfo", "37 36 0:33 / /cg rw - cgroup cgroup rw,cpu\n");
  write_file(root + "/cg/a/cpu.cfs_quota_us", "200000\n");
  write_file(root + "/cg/a/cpu.cfs_period_us", "100000\n");
  unsigned usable = 0;
  std::thread t([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpus[0], &set);
    ASSERT_EQ(::sched_setaffinity(0, sizeof set, &set), 0);
    usable = dos::usable_cpus_under(root);
  });
  t.join();
  EXPECT_EQ(usable, 1u);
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
