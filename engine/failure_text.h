// describe_failure: a failed run in words, from its status code and the
// facts the engine kept of the failure (failure_facts.h), so that every
// program that runs the engine says the same thing about the same
// failure. Each text is one sentence with no program name and no line
// end; the program puts them together (sortrun a line for each, evaluate
// one line per run).
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/failure_facts.h"
#include "platform/program_interface.h"

namespace engine {

struct failure_description {
  // "status 214: an input file could not be opened" (status_codes.h).
  std::string status;
  // What the facts add: the file or folder and the system's reason, the
  // name that is too long, the memory the run was allowed, ...
  // ("IN.TXT: Permission denied"). Empty when they add nothing, as for a
  // failure in the caller's texts, which only the caller can show.
  std::string cause;
  // For the code of two statements given together: "SORT and MERG cannot
  // be given together"; else empty.
  std::string conflict;
};

SORTENGINE_PROGRAM_INTERFACE failure_description describe_failure(uint16_t code, const failure_facts& facts);

}  // namespace engine
