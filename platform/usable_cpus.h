// How many CPUs this process may use: the CPUs of its affinity mask, and
// no more than its cgroup's CPU quota allows.
//
// usable_cpus() counts the CPUs of the calling thread's affinity mask
// (sched_getaffinity; the online CPUs when that fails), then reads the
// CPU quotas of the process's cgroups, in either hierarchy:
//   - cgroup v2: the "0::PATH" line of /proc/self/cgroup; cpu.max
//     ("QUOTA PERIOD" or "max PERIOD") in PATH and in every folder above
//     it, under the cgroup2 mount;
//   - cgroup v1: the line of /proc/self/cgroup whose controllers include
//     "cpu"; cpu.cfs_quota_us (-1: none) over cpu.cfs_period_us in that
//     cgroup and every one above it, under the v1 mount of the cpu
//     controller.
// The mounts come from /proc/self/mountinfo (a mount whose root is a
// cgroup of its own, as in a container, stands for that cgroup); without
// it, cgroup v2 is looked for at /sys/fs/cgroup. A quota allows QUOTA /
// PERIOD CPUs, rounded up; the tightest one found counts. Files that are
// missing or unreadable mean no quota. The answer is at least 1.
#pragma once

#include <string>

namespace dos {

unsigned usable_cpus();

// The same with every path above taken under `root` (a fake tree of
// /proc/self and the cgroup mounts, for tests); "" is the real system.
unsigned usable_cpus_under(const std::string& root);

// The CPUs the text of a cpu.max file allows, rounded up; 0 for no limit
// ("max", or text that is not a quota).
unsigned cpus_of_cpu_max(const std::string& text);

// The same for the texts of cpu.cfs_quota_us and cpu.cfs_period_us.
unsigned cpus_of_cfs_quota(const std::string& quota, const std::string& period);

}  // namespace dos
