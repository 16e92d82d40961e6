// Work files and their merge; the diskette pause.
//
// merge_work_files merges the strings SORTWORK.001 .. (work_file_count of
// them, WORK drive and USER character applied) into the caller's output
// file, or with intermediate_merge into the X work file, which then becomes
// string 1 (work_file_count = 1). records_written starts from 0. Among
// equal records the one of the highest-numbered string comes first. The
// consumed work files are deleted; after a failure (status 210, 229, 231,
// 246, 308, 310 to 315, or one of the record writer's) they stay on disk and
// every file the merge opened is closed.
//
// diskette_pause shows "Ready to create output file", LF CR, "change
// diskettes and strike any key", discards typed keys, waits for one key
// read without echo, and ends the line with CR LF.
#pragma once

#include "engine/engine_state.h"

namespace engine {

// Merges all work files into the output file, or with intermediate_merge
// into the X work file, which then becomes string 1.
bool merge_work_files(engine_state& st);

// "Ready to create output file" prompt and one key.
void diskette_pause(engine_state& st);

}  // namespace engine
