// Input files: the names of the input list, the open step that reads the
// header words of the header-bearing file types, and the save of a kept
// header into the header work file.
//
// The input specification is cut into names by the scanner; each name is
// opened read-only as it stands and must not be longer than the run takes
// (the design's 63 characters, or the system's limit: run_options).
#pragma once

#include <cstdint>

#include "engine/core/file_name.h"
#include "engine/core/run_context.h"
#include "engine/core/run_status.h"
#include "engine/core/settings.h"
#include "engine/core/sort_area.h"
#include "engine/core/sort_request.h"
#include "engine/core/work_claim.h"
#include "engine/statements/scanner.h"

namespace engine {

enum class input_name : uint8_t { found, none, too_long };

// The name that follows list_position in the run's input specification
// (0 for the first); list_position moves behind it. `spelled` (when given)
// tells where the name stands in the input list, also when it is longer
// than the run takes.
input_name next_input_name(const run_context& run, uint16_t& list_position, file_name& name,
                           token* spelled = nullptr);

// The failure of a name that next_input_name did not deliver: 213 for no
// name (the facts point at the end of the input list), 214 for a name
// longer than the run takes (the facts name it).
bool fail_input_name(const run_context& run, input_name result, const token& spelled, run_status& status);

// The open step, by the file type's header words: reads them from the
// first input file and completes the settings with the record length, the
// bypass and its mark, keep_header, the prefix width, the record limit
// and its mark; FU sets its bypass of one byte without opening a file;
// the other types succeed at once. Statuses 213, 214, 216, 221, 250.
bool open_input_files(const run_context& run, run_settings& settings, run_status& status);

// Copies the first bypass_bytes bytes of the first input file into the
// header work file (suffix Z, tracked with the claim before it is
// created), through the first record chunk, at most a chunk at a time;
// the file stays open in work.header. Statuses 213 to 220.
bool save_header(const run_context& run, const run_settings& settings, const sort_area& area,
                 work_claim& claim, work_file_set& work, run_status& status);

}  // namespace engine
