// The control-statement language: the statement loop with the checks that
// close it, and the name checks that run control makes after it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/run_context.h"
#include "engine/core/run_status.h"
#include "engine/core/settings.h"

namespace engine {

// One statement as the loop read it: where it stands in the control text
// (from its keyword to the end of its operands, or to the token where it
// failed) and the keyword it was read as (an index of the statement table,
// -1 for a word that is none).
struct statement_span {
  uint16_t start = 0;
  uint16_t length = 0;
  int keyword = -1;
};
using statement_trace = std::vector<statement_span>;

// Parses the request's control statements into settings; ends with
// check_conflicts and derive_settings. The services are needed for the
// collating file of ALTS. A trace, when given, receives every statement
// read (for the explanation of the statements).
bool parse_statements(const run_context& run, run_settings& settings, run_status& status,
                      statement_trace* trace = nullptr);

// Refuses forbidden pairs of marks: 10000 + 100a + b for the first pair.
bool check_conflicts(const run_settings& settings, run_status& status);

// Whether code is one check_conflicts can give: a pair the table forbids.
bool is_conflict_code(uint16_t code);

// Completes the settings that follow from the statements (242, 243, 244).
bool derive_settings(run_settings& settings, run_status& status);

// Refuses an output name (the whole output text) that is also an input
// name (211), an empty output name (212) and an empty input list (213); a
// plain sort passes at once.
bool check_output_name(const run_context& run, const run_settings& settings, run_status& status);

// True when name reaches the run's output file or one of its input files.
bool names_a_run_file(const run_context& run, const char* name);

// Refuses (211) an input or output name that reaches one of the run's work
// files: the set of settings.user_char, and the set of `requested` when
// the run took another character than it asked for.
bool check_work_file_names(const run_context& run, const run_settings& settings, char requested,
                           run_status& status);

}  // namespace engine
