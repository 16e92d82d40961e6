// The outcome of a run as it goes: the status code of its first failure,
// the facts of that failure, and the number of records written.
//
// Every phase returns true on success; on failure it stores its code with
// fail() (or with fail_on_file() and its kin, which also keep the facts)
// and returns false. Only the first failure is kept, with its facts: a
// later step overwrites a code only where the clean-up says so.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/core/failure_facts.h"

namespace engine {

struct run_status {
  uint16_t code = 0;             // 0 while the run succeeds
  uint32_t records_written = 0;  // the destination's count, taken at the run's end
  failure_facts facts;           // of the first failure

  bool ok() const { return code == 0; }
};

// Stores code unless an earlier failure is recorded; always false, so that
// a phase can write `return fail(status, code);`.
inline bool fail(run_status& status, uint16_t code) {
  if (status.code == 0) status.code = code;
  return false;
}

// Takes the first failure of a part that keeps its own (the destination,
// the temporary files) into the run's status, unless the status already
// holds an earlier one. Always false.
inline bool take_failure(run_status& status, const run_status& failure) {
  if (status.code == 0 && failure.code != 0) {
    status.facts = failure.facts;
    status.code = failure.code;
  }
  return false;
}

// Copies up to length characters of name (at most what the facts hold).
inline void set_fact_file(failure_facts& facts, const char* name, size_t length) {
  const size_t n = length < sizeof facts.file ? length : sizeof facts.file - 1;
  std::memcpy(facts.file, name, n);
  facts.file[n] = '\0';
}

// fail() for a step on the named file; system_error as the services gave it.
inline bool fail_on_file(run_status& status, uint16_t code, const char* name, int system_error) {
  if (status.code == 0) {
    status.facts = failure_facts{};
    status.facts.cause = failure_cause::file;
    set_fact_file(status.facts, name, std::strlen(name));
    status.facts.system_error = system_error;
  }
  return fail(status, code);
}

// fail() with 255 where the system refused memory that the budget allowed.
inline bool fail_on_memory(run_status& status, uint16_t code, uint64_t limit, uint64_t allowance,
                           uint16_t threads, uint64_t held) {
  if (status.code == 0) {
    status.facts = failure_facts{};
    status.facts.cause = failure_cause::memory;
    status.facts.memory_limit = limit;
    status.facts.memory_allowance = allowance;
    status.facts.memory_held = held;
    status.facts.threads = threads;
  }
  return fail(status, code);
}

// fail() for a name of the caller's texts that does not fit a file name.
inline bool fail_on_long_name(run_status& status, uint16_t code, caller_text text, const char* chars,
                              uint16_t offset, uint16_t length, size_t longest) {
  if (status.code == 0) {
    status.facts = failure_facts{};
    status.facts.cause = failure_cause::name_too_long;
    set_fact_file(status.facts, chars, length);
    status.facts.text = text;
    status.facts.offset = offset;
    status.facts.length = length;
    status.facts.longest_name = static_cast<uint16_t>(longest);
  }
  return fail(status, code);
}

// The facts of a reading that stopped at a token of a caller's text.
inline failure_facts text_place(caller_text text, uint16_t offset, uint16_t length) {
  failure_facts facts;
  facts.cause = failure_cause::text;
  facts.text = text;
  facts.offset = offset;
  facts.length = length;
  return facts;
}

// fail() where the reading of a caller's text stopped.
inline bool fail_in_text(run_status& status, uint16_t code, caller_text text, uint16_t offset,
                         uint16_t length) {
  if (status.code == 0) status.facts = text_place(text, offset, length);
  return fail(status, code);
}

}  // namespace engine
