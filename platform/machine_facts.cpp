// Facts of the machine the services run on: its memory and the CPUs this
// process may use.
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "platform/dos.h"
#include "platform/usable_cpus.h"

namespace dos {

uint64_t physical_memory_bytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

uint64_t available_memory_bytes() {
  std::FILE* f = std::fopen("/proc/meminfo", "re");
  if (f == nullptr) return 0;
  char line[256];
  uint64_t kib = 0;
  bool found = false;
  while (!found && std::fgets(line, sizeof line, f) != nullptr)
    found = std::sscanf(line, "MemAvailable: %" SCNu64 " kB", &kib) == 1;
  std::fclose(f);
  return found && kib <= UINT64_MAX / 1024 ? kib * 1024 : 0;
}

unsigned online_cores() {
  // The CPUs this process may use (its affinity and its cgroup's quota).
  return std::max(1u, usable_cpus());
}

unsigned free_descriptors() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  // The descriptors open now, as the process's descriptor folder lists
  // them (less the one that reads it).
  DIR* folder = ::opendir("/proc/self/fd");
  if (!folder) return 0;
  uint64_t open = 0;
  while (const dirent* e = ::readdir(folder))
    if (e->d_name[0] != '.') ++open;
  ::closedir(folder);
  open = open > 0 ? open - 1 : 0;
  const uint64_t cap = std::min<uint64_t>(limit.rlim_cur, UINT32_MAX);
  return cap > open ? static_cast<unsigned>(cap - open) : 1u;
}

}  // namespace dos
