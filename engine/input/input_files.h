// Input files: the open step that reads the header words of the
// header-bearing file types, and the save of a kept header into the header
// work file.
//
// The input specification is cut into names by the scanner
// (start_input_list, next_token). Every input file is opened read-only
// through st.dos; a name is copied into st.file_name unchanged and must
// fit there (at most 63 characters).
#pragma once

#include "engine/engine_state.h"
#include "engine/statements/scanner.h"

namespace engine {

// The open step: for CR, DBI, DB3, MI, MR and RV reads the header words of
// the first input file and sets record_length, bypass_bytes, keep_header,
// prefix_width, the record limit and the marks; FU sets its bypass of one
// byte without opening a file; every other type succeeds at once.
// Statuses 213, 214, 216, 221.
bool open_input_files(engine_state& st);

// Copies the first bypass_bytes bytes of the first input file into the
// header work file (suffix Z), in pieces no larger than the first record
// chunk, read through that chunk. Statuses 213 to 221.
bool save_header(engine_state& st);

// Copies the input name tok of the scanner's text into st.file_name with a
// NUL behind it; false when it is longer than 63 characters.
bool take_input_name(engine_state& st, const token& tok);

}  // namespace engine
