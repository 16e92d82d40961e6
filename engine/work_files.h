// Names of the work files: optional WORK drive prefix, then
// "SORTWORK.<u>0<suffix>" where <u> is the USER character or "0".
// Strings use suffixes 1..9, A..U; the intermediate merge file X; the
// header work file Z.
#pragma once

#include "engine/engine_state.h"

namespace engine {

constexpr char kIntermediateSuffix = 'X';
constexpr char kHeaderSuffix = 'Z';

// Builds the name of the work file with the given suffix in st.file_name
// (and sets the twelfth character of work_file_name).
void name_work_file(engine_state& st, char suffix);

// Copies the request's output name into st.file_name. A name that does not
// fit (64 characters or more) leaves st.file_name empty, so that creating
// the destination fails instead of writing a file of a shortened name.
void name_output_file(engine_state& st);

// The same into a caller's buffer of at least 15 bytes.
void work_file_name_for(engine_state& st, char suffix, char* out);

}  // namespace engine
