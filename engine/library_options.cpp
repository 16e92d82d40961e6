/*
 * Computes defaults from the machine's state at the time of the call, then lets each environment
 * variable that is set and accepted replace its default; error texts are dropped.
 */
#include "engine/library_options.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/run_options_environment.h"
#include "platform/dos.h"

namespace engine {

uint64_t library_memory_bytes() {
  constexpr uint64_t kLeast = uint64_t{64} << 20;
  const uint64_t own = default_memory_bytes();
  const uint64_t available = dos::available_memory_bytes();
  // Without this exit a reading of 0 would force the 64 MB floor.
  if (available == 0) return own;
  // With own at 4 GB, 3 GB available gives 1.5 GB; 100 MB available gives 64 MB, not 50.
  return std::max(kLeast, std::min(own, available / 2));
}

run_options library_run_options() {
  run_options options;
  options.merge = merge_schedule::total_order;
  options.open_file_room = open_file_room(dos::free_descriptors());
  std::string error;
  // A core count of 0 still yields one thread.
  const unsigned cores = std::max(1u, dos::online_cores());
  options.threads = static_cast<uint16_t>(std::min<unsigned>(cores, kLibraryThreads));
  if (std::getenv("SORTRUN_THREADS")) {
    uint16_t threads = 0;
    if (threads_setting(threads, error)) options.threads = threads;
  }
  options.memory_bytes = library_memory_bytes();
  if (std::getenv("SORTRUN_MEMORY")) {
    uint64_t bytes = 0;
    if (memory_setting(bytes, error)) options.memory_bytes = bytes;
  }
  return options;
}

}  // namespace engine
