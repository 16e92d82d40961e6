// run_options: how a run is carried out, beside what it does (the control
// statements). The caller sets them before the run; every phase reads them
// through the run_context and none changes them. Left at their defaults
// they give exactly the runs of run_sort: the cascade of work files, one
// thread. No option changes what a run writes, counts or reports; they
// change only how fast, in how much memory and with which temporary files.
#pragma once

#include <cstdint>

namespace dos {
class Dos;
}

namespace engine {

// How the sorted passes of a run too large for one pass are merged.
enum class merge_schedule : uint8_t {
  // Every pass a work file, 30 at most, intermediate merges into string 1:
  // the schedule the run's statements describe.
  cascade,
  // Where the comparison is a strict weak order and no PAUS is given: the
  // passes are kept as sorted runs (in memory up to memory_bytes, beyond
  // it in temporary files) and merged once by the total order that the
  // cascade writes. Every other run takes the cascade.
  by_total_order,
};

struct run_options {
  merge_schedule merge = merge_schedule::cascade;
  // Real memory for the kept runs of by_total_order, in bytes. On top of
  // it come the copies of passes on their way to the threads (about two
  // sort areas a thread), the blocks being filled, and in the final merge
  // of runs in memory the copies of parts waiting to be written (at most
  // about 256 MB).
  uint64_t memory_bytes = uint64_t{256} << 20;
  // Threads for sorting passes and merging (1: all on the caller's thread).
  uint16_t threads = 1;
};

// run_sort on the given services with the given options; full_count (may
// be null) receives all 32 bits of the number of records written.
int run_sort_with(dos::Dos& services, const run_options& options, const char* input_spec,
                  const char* output_name, const char* control_statements, int16_t* count, int16_t* status,
                  uint32_t* full_count);

}  // namespace engine
