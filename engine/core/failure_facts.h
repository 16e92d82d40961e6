// failure_facts: what the first failure of a run concerned, beside its
// status code, so that a caller can say more than the code does: the file
// the failing step worked on and the reason the system gave, or the place
// in one of the caller's texts where the reading stopped.
//
// The engine records the facts together with the code of the first
// failure (run_status) and prints nothing; the caller receives them
// through run_options::failure and words its own message.
#pragma once

#include <cstdint>

#include "engine/core/file_name.h"

namespace engine {

enum class failure_cause : uint8_t {
  none,              // nothing beyond the status code
  file,              // a step on `file` failed; system_error is the system's reason (0: none given)
  name_too_long,     // `file` is a name longer than the run takes (longest_name characters)
  not_rewritable,    // `file` is standard output, which cannot take an output whose header is
                     // rewritten at the end (the record count of CR, DBI, DB3 and OUTF)
  text,              // the reading of one of the caller's texts stopped at `offset`
  memory,            // the system refused memory that the merge's budget allowed (memory_*)
  taken_name,        // `file`, a name the run makes up, is there as something else than a file of the
                     // runner's own (a link, a folder, a pipe, another user's file), and is left alone
  not_writable,      // `file`, the output file, exists and the runner may not write it (system_error)
  temporary_output,  // the output's temporary file cannot be made in `folder` (system_error)
  merge_temporary,   // a temporary file of the merge in `folder` failed (system_error)
  unread_input,      // the output would replace `file`, an input of which `bytes` were left unread
  work_set,          // no work-file set can be claimed in `folder` (system_error)
  record_too_long,   // a record of `file` is longer than the `bytes` that a record may take
};

// The caller's texts, as the facts name them.
enum class caller_text : uint8_t { none, control_statements, input_spec, output_name };

struct failure_facts {
  failure_cause cause = failure_cause::none;
  char file[file_name::kCapacity + 1] = {};  // the file concerned, NUL-terminated; empty when none
  char folder[file_name::kCapacity + 1] =
      {};                                // the host folder it lies in, where a message needs it; else empty
  int system_error = 0;                  // the system's error number (errno); 0 when none was given
  caller_text text = caller_text::none;  // where offset and length point (also with a file)
  uint16_t offset = 0;                   // the token where the reading stopped; the text's length at its end
  uint16_t length = 0;                   // its characters; 0 at the end of the text
  uint16_t longest_name = 0;             // name_too_long: the most characters the run takes
  uint64_t memory_limit = 0;             // memory: the budget (run_options::memory_bytes)
  uint64_t memory_allowance = 0;         // memory: what the run may hold beyond it (memory_allowance)
  uint64_t memory_held = 0;              // memory: bytes the budget counted then; 0 when not known
  uint16_t threads = 0;                  // memory: the run's threads
  uint64_t bytes = 0;  // unread_input: the bytes of `file` left unread; record_too_long: the limit
};

}  // namespace engine
