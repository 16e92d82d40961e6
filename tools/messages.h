// The messages of sortrun: a failed run told in words from its status code
// and the facts the engine kept of the failure, and the warning for bytes
// that frame no complete record.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/failure_facts.h"

namespace sortrun {

// The caller's texts of the run, for showing where the reading stopped.
struct run_texts {
  std::string input_spec;
  std::string output_name;
  std::string control_statements;
};

// The lines for a run that ended with a nonzero status: first
// "sortrun: status S: <meaning>", then what the facts add: the file and the
// system's reason, the name that is too long, the statement text with a
// mark under the token where the reading stopped, or the two statements
// that cannot be used together. Every line ends in LF.
std::string failure_message(uint16_t code, const engine::failure_facts& facts, const run_texts& texts);

// The line of the text that holds offset, with a mark under `length`
// characters from offset (one mark at the end of the text); two lines,
// indented by two blanks, each ending in LF. Tabs, line ends and other
// control bytes show as one blank each, so that the mark stands right.
std::string marked_line(const std::string& text, uint16_t offset, uint16_t length);

// "sortrun: warning: FILE: the last N bytes are no complete line (they
// have no line end) and are left out", or "... no complete record ..."
// for records that are not text lines.
std::string dropped_bytes_warning(const char* file, uint32_t bytes, bool text_lines);

// "sortrun: waiting for another run to finish with the work files FIRST
// to LAST (its USER set)"
std::string waiting_message(const char* first, const char* last);
// The wait of a run without USER while other runs hold every work-file
// set in the folder.
std::string waiting_for_a_set_message(const char* folder);

// "sortrun: warning: FILE: lines end in LF: use --lf", for a text file
// read with CR LF line ends whose lines end in LF alone.
std::string lf_lines_warning(const char* file);

}  // namespace sortrun
