// fail() for the files a run makes up itself (work files, the header work
// file, temporaries): the facts carry the host folder the file lies in
// beside its name, since the name alone does not tell the user where the
// disk is full or the folder closed.
#pragma once

#include <cstring>

#include "engine/core/file_name.h"
#include "engine/core/run_status.h"
#include "platform/dos.h"

namespace engine {

// The host folder that holds the name itself (a link at the name is not
// followed: a name the run makes up lies where it was made up).
inline void folder_of_name(dos::services& dos, const char* name, char* folder, size_t size) {
  const char* base = name;
  for (const char* p = name; *p; ++p)
    if (*p == '/' || (*p == ':' && p == name + 1)) base = p + 1;
  file_name here(name, static_cast<size_t>(base - name));
  const size_t n = here.length();
  here[n] = '.';
  here[n + 1] = '\0';
  dos.folder_of(here.data(), folder, size);
}

// The facts name the folder of the name itself, except for the output's
// temporary, which lies in the folder of the file the output name reaches.
inline bool fail_in_folder(run_status& status, uint16_t code, failure_cause cause, dos::services& dos,
                           const char* name, int system_error) {
  if (status.code == 0) {
    status.facts = failure_facts{};
    status.facts.cause = cause;
    set_fact_file(status.facts, name, std::strlen(name));
    if (cause == failure_cause::temporary_output)
      dos.folder_of(name, status.facts.folder, sizeof status.facts.folder);
    else folder_of_name(dos, name, status.facts.folder, sizeof status.facts.folder);
    status.facts.system_error = system_error;
  }
  return fail(status, code);
}

}  // namespace engine
