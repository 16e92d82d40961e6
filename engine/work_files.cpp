/*
 * Puts file names together as zero-terminated strings: the work file's from a twelve-character
 * pattern in the state, whose last character is overwritten, the output's from the request.
 */
#include "engine/work_files.h"

#include <cstring>

namespace engine {

void work_file_name_for(engine_state& st, char suffix, char* out) {
  st.work_file_name[11] = suffix;
  size_t n = 0;
  if (st.statement_flags[kStmtWork]) {
    out[n++] = st.work_drive[0];
    out[n++] = st.work_drive[1];
  }
  // With a drive prefix n is 2, so the zero ends up at index 14.
  std::memcpy(out + n, st.work_file_name, 12);
  out[n + 12] = '\0';
}

void name_work_file(engine_state& st, char suffix) { work_file_name_for(st, suffix, st.file_name); }

void name_output_file(engine_state& st) {
  const uint16_t n = st.request->output_name_length;
  if (n >= sizeof st.file_name) {
    st.file_name[0] = '\0';
    return;
  }
  std::memcpy(st.file_name, st.request->output_name, n);
  st.file_name[n] = '\0';
}

}  // namespace engine
