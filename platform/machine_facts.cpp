// Facts of the machine the services run on: its memory and the CPUs this
// process may use.
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/dos.h"
#include "platform/usable_cpus.h"

namespace dos {

uint64_t physical_memory_bytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

unsigned online_cores() {
  // The CPUs this process may use (its affinity and its cgroup's quota).
  return std::max(1u, usable_cpus());
}

}  // namespace dos
