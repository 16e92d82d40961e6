// How many CPUs this process may use: the CPUs of its affinity mask, and
// no more than its cgroup's CPU quota allows.
//
// usable_cpus() counts the CPUs of the calling thread's affinity mask
// (sched_getaffinity; the online CPUs when that fails), then reads the
// cgroup v2 quota: the process's cgroup from the "0::" line of
// /proc/self/cgroup, and cpu.max ("QUOTA PERIOD" or "max PERIOD") of that
// cgroup and of each cgroup above it under /sys/fs/cgroup. A quota allows
// QUOTA / PERIOD CPUs, rounded up; the tightest one on the path counts.
// Files that are missing or unreadable mean no quota. The answer is at
// least 1.
#pragma once

#include <string>

namespace dos {

unsigned usable_cpus();

// The same with the membership file and the cgroup root given (for tests).
unsigned usable_cpus(const std::string& proc_cgroup, const std::string& cgroup_root);

// The CPUs the text of a cpu.max file allows, rounded up; 0 for no limit
// ("max", or text that is not a quota).
unsigned cpus_of_cpu_max(const std::string& text);

}  // namespace dos
