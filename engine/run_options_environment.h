// run_options_environment: the run options that a program takes from its
// environment, for sortrun and evaluate alike.
//
//   SORTRUN_MEMORY   memory_bytes: a positive number of bytes with an
//                    optional suffix K, M or G (powers of 1,024); unset,
//                    default_memory_bytes()
//   SORTRUN_THREADS  threads: 1 to 256; unset, the machine's cores
//   SORTRUN_FREE_PARAGRAPHS  the services' arena (free_paragraphs_setting)
//
// A setting that is set but cannot be read gives false and a message in
// error that names the variable and its value; the options are then left
// at their defaults for that setting.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/run_options.h"
#include "platform/program_interface.h"

namespace engine {

// A quarter of the physical memory, at least 64 MiB and at most 4 GiB.
uint64_t default_memory_bytes();

// Reads SORTRUN_FREE_PARAGRAPHS, the size of the services' arena in
// 16-byte paragraphs: unset, dos::kDefaultFreeParagraphs; a decimal number
// is capped at that default; anything else is refused.
SORTENGINE_PROGRAM_INTERFACE bool free_paragraphs_setting(uint16_t& paragraphs, std::string& error);

// Reads SORTRUN_MEMORY into bytes.
bool memory_setting(uint64_t& bytes, std::string& error);

// Reads SORTRUN_THREADS into threads.
bool threads_setting(uint16_t& threads, std::string& error);

// The options of a program's runs: the merge by the total order, with
// the memory and threads of the two settings.
SORTENGINE_PROGRAM_INTERFACE bool options_from_environment(run_options& options, std::string& error);

}  // namespace engine
