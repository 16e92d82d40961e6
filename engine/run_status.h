// The outcome of a run as it goes: the status code of its first failure and
// the number of records written.
//
// Every phase returns true on success; on failure it stores its code with
// fail() and returns false. Only the first failure is kept: a later step
// overwrites a code only where the clean-up says so (set_after_success).
#pragma once

#include <cstdint>

namespace engine {

struct run_status {
  uint16_t code = 0;             // 0 while the run succeeds
  uint32_t records_written = 0;  // every record appended to a destination; a merge starts it at 0

  bool ok() const { return code == 0; }
};

// Stores code unless an earlier failure is recorded; always false, so that
// a phase can write `return fail(status, code);`.
inline bool fail(run_status& status, uint16_t code) {
  if (status.code == 0) status.code = code;
  return false;
}

}  // namespace engine
