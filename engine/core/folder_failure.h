// fail() for the files a run makes up itself (work files, the header work
// file, temporaries): the facts carry the host folder the file lies in
// beside its name, since the name alone does not tell the user where the
// disk is full or the folder closed.
#pragma once

#include <cstring>

#include "engine/core/run_status.h"
#include "platform/dos.h"

namespace engine {

inline bool fail_in_folder(run_status& status, uint16_t code, failure_cause cause, dos::services& dos,
                           const char* name, int system_error) {
  if (status.code == 0) {
    status.facts = failure_facts{};
    status.facts.cause = cause;
    set_fact_file(status.facts, name, std::strlen(name));
    dos.folder_of(name, status.facts.folder, sizeof status.facts.folder);
    status.facts.system_error = system_error;
  }
  return fail(status, code);
}

}  // namespace engine
