// The CPUs a process may use: affinity mask, then the cgroup v2 quota on
// the path from the process's cgroup up to the root.
#include "platform/usable_cpus.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace dos {
namespace {

// A mask buffer smaller than the kernel's own mask makes sched_getaffinity fail, so the size
// starts at 1024 CPUs, or more if more are configured, and doubles up to 2^20 before the count of
// online CPUs is used instead.
unsigned affinity_cpus() {
  const long configured = ::sysconf(_SC_NPROCESSORS_CONF);
  const int most = configured > 0 ? static_cast<int>(configured) : 1;
  for (int size = most < 1024 ? 1024 : most; size <= (1 << 20); size *= 2) {
    cpu_set_t* set = CPU_ALLOC(static_cast<size_t>(size));
    if (!set) break;
    const size_t bytes = CPU_ALLOC_SIZE(static_cast<size_t>(size));
    const int got = ::sched_getaffinity(0, bytes, set);
    const int count = got == 0 ? CPU_COUNT_S(bytes, set) : -1;
    CPU_FREE(set);
    if (count > 0) return static_cast<unsigned>(count);
    if (got == 0) break;  // an empty mask: not to be believed
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

// Takes at most the first 4096 bytes. A read that fails after the open still returns true, with
// the bytes that arrived.
bool read_small_file(const std::string& path, std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  char buffer[4096];
  const size_t n = std::fread(buffer, 1, sizeof buffer, f);
  std::fclose(f);
  text.assign(buffer, n);
  return true;
}

// The cgroup v2 path of the process ("/a/b"), or empty when none is named.
std::string cgroup_path(const std::string& proc_cgroup) {
  std::string text;
  if (!read_small_file(proc_cgroup, text)) return {};
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, 3, "0::") == 0) return text.substr(at + 3, end - at - 3);
    at = end + 1;
  }
  return {};
}

}  // namespace

unsigned cpus_of_cpu_max(const std::string& text) {
  const char* p = text.c_str();
  char* end = nullptr;
  const unsigned long long quota = std::strtoull(p, &end, 10);
  if (end == p || *end != ' ') return 0;  // "max", or no number
  p = end;
  const unsigned long long period = std::strtoull(p, &end, 10);
  if (end == p || period == 0 || quota == 0) return 0;
  // Rounds up, so that a part of a CPU counts as a whole one: "150000 100000" gives 249999 /
  // 100000 = 2, and "50000 100000" gives 1.
  const unsigned long long cpus = (quota + period - 1) / period;
  return cpus > 65535 ? 65535 : static_cast<unsigned>(cpus);
}

unsigned usable_cpus(const std::string& proc_cgroup, const std::string& cgroup_root) {
  unsigned cpus = affinity_cpus();
  std::string path = cgroup_path(proc_cgroup);
  // The loop below ends only when the path has shrunk to "/". Without a leading slash rfind would
  // find nothing, the path would stay the same and the loop would not end.
  if (path.empty() || path[0] != '/') return cpus;
  for (;;) {
    std::string text;
    const std::string dir = cgroup_root + (path == "/" ? "" : path);
    if (read_small_file(dir + "/cpu.max", text)) {
      const unsigned limit = cpus_of_cpu_max(text);
      // Limits only ever lower the count, so the order of the walk does not matter; 0 stands for
      // no limit and must not be taken as the smallest.
      if (limit != 0 && limit < cpus) cpus = limit;
    }
    if (path == "/") break;
    const size_t slash = path.rfind('/');
    // "/a/b" becomes "/a", then "/", whose own cpu.max is read from the root before the loop
    // stops.
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
  return cpus < 1 ? 1 : cpus;
}

unsigned usable_cpus() { return usable_cpus("/proc/self/cgroup", "/sys/fs/cgroup"); }

}  // namespace dos
