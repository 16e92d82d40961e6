// library_options: the options of a run that a program starts through the
// library's C entries (run_sort, run_sort_ex), where no command line sets
// them. They merge by the total order wherever the run allows it, as
// sortrun does, with defaults that suit a program which has other work on
// its cores and in its memory: the threads of SORTRUN_THREADS (unset: the
// machine's cores, at most kLibraryThreads) and the memory of
// SORTRUN_MEMORY (unset: library_memory_bytes()). A value that the variable
// does not allow gives the default: a library neither fails nor prints
// over a setting meant for the command.
#pragma once

#include <cstdint>

#include "engine/core/run_options.h"

namespace engine {

constexpr uint16_t kLibraryThreads = 4;

// The library's memory when SORTRUN_MEMORY is unset: sortrun's default (a
// quarter of the machine's memory, 64 MB to 4 GB), so that a program does
// not spill where the command would not, but no more than half of what
// the system has available now (at least 64 MB): the calling program
// keeps room for itself.
uint64_t library_memory_bytes();

run_options library_run_options();

}  // namespace engine
