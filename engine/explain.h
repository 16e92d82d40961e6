// explain_statements: how a run would read its control statements, said in
// words, without running it.
//
// The statements are parsed exactly as run_sort parses them (the ALTS
// collating file is read, nothing else is opened or written), followed by
// the check of the output name. The explanation lists every statement as
// written with the keyword it was read as (FILETYPE is FILE, SROT is SORT),
// then, when the reading succeeded, the file type with its record length,
// every key, the conditions, the output record items and the settings in
// force. Lines end in LF.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/failure_facts.h"
#include "engine/core/run_options.h"
#include "platform/program_interface.h"

namespace dos {
class services;
}

namespace engine {

struct statement_reading {
  uint16_t status = 0;                   // of the parse and the output-name check
  failure_facts failure;                 // the facts when status is not 0
  bool output_rewritten_at_end = false;  // the output's header receives the record count at the end
  std::string text;                      // the explanation
};

SORTENGINE_PROGRAM_INTERFACE statement_reading explain_statements(dos::services& services,
                                                                  const run_options& options,
                                                                  const char* input_spec,
                                                                  const char* output_name,
                                                                  const char* control_statements);

// The words for the statement with the given statement number (1 to
// highest_mark(): the statements, then the file types from 18 on), as
// status codes of 10000 + n and 10000 + 100a + b carry them; "" for the
// spare numbers.
SORTENGINE_PROGRAM_INTERFACE const char* statement_name(uint16_t number);

// The highest statement number: the mark of the last file type.
SORTENGINE_PROGRAM_INTERFACE uint8_t highest_mark();

}  // namespace engine
