/*
 * Builds work-file names from the settings: with WORK drive B:, character 0 and suffix 1 the name
 * is B:SORTWORK.001, terminated by hand.
 */
#include "engine/core/work_files.h"

#include <cstring>

namespace engine {

file_name name_work_file(const run_settings& settings, char suffix) {
  file_name name;
  size_t n = 0;
  if (settings.marks.given(kStmtWork)) {
    name[n++] = settings.work_drive[0];
    name[n++] = settings.work_drive[1];
  }
  std::memcpy(name.data() + n, "SORTWORK.", 9);
  n += 9;
  name[n++] = settings.user_char;
  name[n++] = '0';
  name[n++] = suffix;
  name[n] = '\0';
  return name;
}

}  // namespace engine
