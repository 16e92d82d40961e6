#include "engine/library_options.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/run_options_environment.h"
#include "platform/dos.h"

namespace engine {

run_options library_run_options() {
  run_options options;
  options.merge = merge_schedule::total_order;
  options.open_file_room = open_file_room(dos::free_descriptors());
  std::string error;
  const unsigned cores = std::max(1u, dos::online_cores());
  options.threads = static_cast<uint16_t>(std::min<unsigned>(cores, kLibraryThreads));
  if (std::getenv("SORTRUN_THREADS")) {
    uint16_t threads = 0;
    if (threads_setting(threads, error)) options.threads = threads;
  }
  options.memory_bytes = kLibraryMemoryBytes;
  if (std::getenv("SORTRUN_MEMORY")) {
    uint64_t bytes = 0;
    if (memory_setting(bytes, error)) options.memory_bytes = bytes;
  }
  return options;
}

}  // namespace engine
