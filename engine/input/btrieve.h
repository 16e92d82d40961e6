// Input of file type BT through the record manager.
#pragma once

#include <cstdint>

#include "engine/core/descriptor.h"
#include "engine/core/run_context.h"
#include "engine/core/run_status.h"
#include "engine/core/settings.h"
#include "engine/core/sort_area.h"
#include "engine/input/input_cursor.h"

namespace engine {

// Makes the named file the current input file: resident check, Version,
// Open read-only with the owner name, Stat. False with the record
// manager's answer in manager.status (20: not resident), or with 214 in
// status for a name longer than the run takes, or than the record manager's
// key length can hold (254 characters).
bool btrieve_open(const run_context& run, const run_settings& settings, const sort_area& area,
                  record_manager_state& manager, const char* name, uint16_t name_length, run_status& status);

// After a failed run: closes the file the record manager still has open
// for the input (its answer is not looked at; the run has its failure).
void btrieve_abandon(const run_context& run, input_cursor& input);

// The fill of one pass for BT: 213, 600 + the record manager's status.
bool btrieve_fill(const run_context& run, const run_settings& settings, const sort_area& area,
                  input_cursor& input, pass_records& pass, run_status& status);

}  // namespace engine
