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
  std::memcpy(out + n, st.work_file_name, 12);
  out[n + 12] = '\0';
}

void name_work_file(engine_state& st, char suffix) { work_file_name_for(st, suffix, st.file_name); }

}  // namespace engine
