// The names a run makes up itself (work files, the header work file, the
// memory-variable files): before such a name is created anew, a regular
// file of the runner's own found there, one that a killed run left, is
// removed; anything else there (a symbolic link, a folder, a pipe, a
// device, another user's file) is left as it is and the name refused.
#pragma once

#include <cstring>

#include "engine/core/folder_failure.h"
#include "engine/core/run_status.h"
#include "platform/dos.h"
#include "platform/file_handle.h"

namespace engine {

// True when the name is free now (after removing the runner's own stale
// file, in any letter case); false when something else holds it or the
// stale file cannot be removed.
inline bool clear_own_name(dos::services& dos, const char* name) {
  for (int spelling = 0; spelling < 16; ++spelling) {  // one entry per letter case found
    switch (dos.examine(name)) {
      case dos::services::name_use::free: return true;
      case dos::services::name_use::other: return false;
      case dos::services::name_use::own_file:
        if (!dos.remove(name)) return false;
        break;
    }
  }
  return false;
}

// fail() for a name that something else holds: its name and folder.
inline bool fail_on_taken_name(dos::services& dos, run_status& status, uint16_t code, const char* name) {
  if (status.code == 0) {
    status.facts = failure_facts{};
    status.facts.cause = failure_cause::taken_name;
    set_fact_file(status.facts, name, std::strlen(name));
    folder_of_name(dos, name, status.facts.folder, sizeof status.facts.folder);
  }
  return fail(status, code);
}

// Creates a name the run makes up anew, exclusively, into file; the name
// must be tracked for removal on an interrupt before. On failure the run
// fails with code: with the name refused (taken_name), or with the
// system's reason and the folder.
inline bool create_own_file(dos::services& dos, const char* name, dos::file_handle& file, run_status& status,
                            uint16_t code) {
  if (!clear_own_name(dos, name)) return fail_on_taken_name(dos, status, code, name);
  if (!file.create_new(dos, name))
    return fail_in_folder(status, code, failure_cause::file, dos, name, dos.last_error());
  return true;
}

}  // namespace engine
