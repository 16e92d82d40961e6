/*
 * Builds the texts sortrun shows its user: failure reports, warnings and waiting notices. The
 * functions here only return strings, each ending in a line end, and keep no state. A failure
 * report takes its wording from engine::describe_failure and, where the facts point into one of
 * the caller's texts, quotes that line with carets under the spot.
 */
#include "tools/messages.h"

#include <cstdio>

#include "engine/failure_text.h"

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

// The default also catches none, so failure_message rules that value out before it calls this.
const std::string& text_of(engine::caller_text text, const run_texts& texts) {
  switch (text) {
    case engine::caller_text::input_spec: return texts.input_spec;
    case engine::caller_text::output_name: return texts.output_name;
    default: return texts.control_statements;
  }
}

}  // namespace

std::string marked_line(const std::string& text, uint16_t offset, uint16_t length) {
  // An offset past the end is clamped, so a failure at the end of the text marks the column after
  // its last line.
  const size_t at = offset < text.size() ? offset : text.size();
  size_t begin = at;
  while (begin > 0 && text[begin - 1] != '\n' && text[begin - 1] != '\r') --begin;
  size_t end = at;
  while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
  std::string line = text.substr(begin, end - begin);
  // Control characters such as tabs become one blank each, so that a byte stays one column and the
  // carets line up.
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  const size_t column = at - begin;
  size_t marks = length == 0 ? 1 : length;
  // Marks stop at the line's end: in "SORT X", offset 5 with length 4 leaves one caret. The
  // subtraction can't wrap, as column never exceeds line.size(); a result of 0 still prints one
  // caret.
  if (column + marks > line.size() && length != 0) marks = line.size() - column;
  return "  " + line + "\n  " + std::string(column, ' ') + std::string(marks == 0 ? 1 : marks, '^') + "\n";
}

std::string failure_message(uint16_t code, const engine::failure_facts& facts, const run_texts& texts) {
  const engine::failure_description words = engine::describe_failure(code, facts);
  std::string out = "sortrun: " + words.status + "\n";
  if (!words.cause.empty()) out += "sortrun: " + words.cause + "\n";
  if (facts.cause == engine::failure_cause::text || facts.cause == engine::failure_cause::file) {
    if (facts.text != engine::caller_text::none) {
      const std::string& text = text_of(facts.text, texts);
      // Length 0 means there is nothing to underline, hence the other wording.
      out += std::string("sortrun: ") + text_name(facts.text) +
             (facts.length == 0 ? " end here:\n" : " stop here:\n");
      out += marked_line(text, facts.offset, facts.length);
    }
  }
  if (!words.conflict.empty()) out += "sortrun: " + words.conflict + "\n";
  return out;
}

std::string dropped_bytes_warning(const char* file, uint32_t bytes, bool text_lines) {
  // Singular and plural must agree in both places of the sentence.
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
