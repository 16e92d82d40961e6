#include "tools/messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/status_codes.h"
#include "engine/explain.h"
#include "platform/dos.h"

namespace sortrun {
namespace {

const char* text_name(engine::caller_text text) {
  switch (text) {
    case engine::caller_text::control_statements: return "the control statements";
    case engine::caller_text::input_spec: return "INPUT_SPEC";
    case engine::caller_text::output_name: return "OUTPUT_NAME";
    case engine::caller_text::none: break;
  }
  return "";
}

const std::string& text_of(engine::caller_text text, const run_texts& texts) {
  switch (text) {
    case engine::caller_text::input_spec: return texts.input_spec;
    case engine::caller_text::output_name: return texts.output_name;
    default: return texts.control_statements;
  }
}

// 10000 + 100a + b with statement numbers a < b (a from 2 on).
bool conflict_pair(uint16_t code, uint16_t& a, uint16_t& b) {
  const uint16_t last = engine::highest_mark();
  if (code < engine::status::conflict(2, 3) || code > engine::status::conflict(last - 1, last)) return false;
  a = static_cast<uint16_t>((code - engine::status::kOperandBase) / 100);
  b = static_cast<uint16_t>((code - engine::status::kOperandBase) % 100);
  return a >= 2 && b > a && b <= last && *engine::statement_name(a) && *engine::statement_name(b);
}

// A byte count as SORTRUN_MEMORY would give it (50M, 1G, 745K, 1000).
std::string memory_setting_text(uint64_t bytes) {
  const char* units = "GMK";
  for (int shift = 30, u = 0; shift > 0; shift -= 10, ++u)
    if (bytes != 0 && bytes % (uint64_t{1} << shift) == 0) return std::to_string(bytes >> shift) + units[u];
  return std::to_string(bytes);
}

// Bytes in megabytes, rounded up.
std::string megabytes(uint64_t bytes) {
  return std::to_string((bytes + (uint64_t{1} << 20) - 1) >> 20) + " MB";
}

// Where standard input is kept while a run reads it.
std::string standard_input_folder() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

}  // namespace

std::string marked_line(const std::string& text, uint16_t offset, uint16_t length) {
  const size_t at = offset < text.size() ? offset : text.size();
  size_t begin = at;
  while (begin > 0 && text[begin - 1] != '\n' && text[begin - 1] != '\r') --begin;
  size_t end = at;
  while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
  std::string line = text.substr(begin, end - begin);
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  const size_t column = at - begin;
  size_t marks = length == 0 ? 1 : length;
  if (column + marks > line.size() && length != 0) marks = line.size() - column;
  return "  " + line + "\n  " + std::string(column, ' ') + std::string(marks == 0 ? 1 : marks, '^') + "\n";
}

std::string failure_message(uint16_t code, const engine::failure_facts& facts, const run_texts& texts) {
  std::string out = "sortrun: status " + std::to_string(code) + ": " + engine::status::meaning(code) + "\n";
  // A work file's or a temporary's folder: the name alone does not say
  // which disk is full or which folder is closed.
  const std::string file = facts.folder[0] != '\0' && facts.cause == engine::failure_cause::file
                               ? std::string(facts.file) + " in " + facts.folder
                               : std::string(facts.file);
  const std::string reason = facts.system_error != 0 ? dos::error_text(facts.system_error) : "";
  switch (facts.cause) {
    case engine::failure_cause::file:
      if (code == engine::status::kOpenInput && file == "-")
        out += "sortrun: standard input could not be kept in " + standard_input_folder() + " (TMPDIR)" +
               (reason.empty() ? std::string() : ": " + reason) + "\n";
      else if (facts.system_error != 0) out += "sortrun: " + file + ": " + reason + "\n";
      else out += "sortrun: in the file " + file + "\n";
      break;
    case engine::failure_cause::taken_name:
      out += "sortrun: " + file + (facts.folder[0] ? std::string(" in ") + facts.folder : std::string()) +
             " is a link, a folder, a pipe or another user's file, not a file of this run; it is left "
             "alone\n";
      break;
    case engine::failure_cause::not_writable:
      out += "sortrun: " + file + ": the output file exists and may not be written" +
             (reason.empty() ? std::string() : " (" + reason + ")") + "\n";
      break;
    case engine::failure_cause::temporary_output:
      out += std::string("sortrun: cannot create the temporary output in ") + facts.folder +
             (reason.empty() ? std::string() : ": " + reason) + "\n";
      break;
    case engine::failure_cause::merge_temporary:
      out += std::string("sortrun: a temporary file of the merge in ") + facts.folder +
             (reason.empty() ? std::string() : ": " + reason) + "\n";
      break;
    case engine::failure_cause::unread_input:
      out += "sortrun: " + file + ": the output would replace this input, whose last " +
             std::to_string(facts.bytes) + (facts.bytes == 1 ? " byte was" : " bytes were") +
             " not read as records; it is left as it was\n";
      break;
    case engine::failure_cause::record_too_long:
      out += "sortrun: " + file + ": a record is longer than the " + std::to_string(facts.bytes) +
             " bytes that one record may hold (for text: no line end within them)\n";
      break;
    case engine::failure_cause::work_set:
      out += std::string("sortrun: no work-file set can be claimed in ") + facts.folder +
             (reason.empty() ? std::string() : ": " + reason) + "\n";
      break;
    case engine::failure_cause::name_too_long:
      out +=
          "sortrun: " + file + ": name longer than " + std::to_string(facts.longest_name) + " characters\n";
      break;
    case engine::failure_cause::not_rewritable:
      out +=
          "sortrun: standard output cannot take this output: its header receives the record count at the "
          "end (CR, DBI, DB3, OUTF); name an output file\n";
      break;
    case engine::failure_cause::memory:
      out += "sortrun: the run needed up to " + megabytes(facts.memory_limit + facts.memory_allowance) +
             ": SORTRUN_MEMORY=" + memory_setting_text(facts.memory_limit) + " and an allowance of " +
             megabytes(facts.memory_allowance) + " for " + std::to_string(facts.threads) +
             (facts.threads == 1 ? " thread" : " threads") + "; the system refused memory";
      if (facts.memory_held != 0)
        out += " when the run held " + megabytes(facts.memory_held) + " of SORTRUN_MEMORY";
      out += " (a smaller SORTRUN_MEMORY or fewer threads need less)\n";
      break;
    case engine::failure_cause::text:
    case engine::failure_cause::none: break;
  }
  if (facts.cause == engine::failure_cause::text || facts.cause == engine::failure_cause::file) {
    if (facts.text != engine::caller_text::none) {
      const std::string& text = text_of(facts.text, texts);
      out += std::string("sortrun: ") + text_name(facts.text) +
             (facts.length == 0 ? " end here:\n" : " stop here:\n");
      out += marked_line(text, facts.offset, facts.length);
    }
  }
  uint16_t a = 0;
  uint16_t b = 0;
  if (conflict_pair(code, a, b))
    out += std::string("sortrun: ") + engine::statement_name(a) + " and " + engine::statement_name(b) +
           " cannot be given together\n";
  return out;
}

std::string dropped_bytes_warning(const char* file, uint32_t bytes, bool text_lines) {
  const bool one = bytes == 1;
  return std::string("sortrun: warning: ") + file + ": the last " + std::to_string(bytes) +
         (one ? " byte is" : " bytes are") +
         (text_lines ? " no complete line (no line end follows)" : " no complete record") + " and " +
         (one ? "is" : "are") + " left out\n";
}

std::string waiting_message(const char* first, const char* last) {
  return std::string("sortrun: waiting for another run to finish with the work files ") + first + " to " +
         last + " (its USER set)\n";
}

std::string waiting_for_a_set_message(const char* folder) {
  return std::string("sortrun: other runs hold every work-file set in ") + folder +
         "; waiting for one to be given up\n";
}

std::string lf_lines_warning(const char* file) {
  return std::string("sortrun: warning: ") + file + ": lines end in LF: use --lf\n";
}

}  // namespace sortrun
