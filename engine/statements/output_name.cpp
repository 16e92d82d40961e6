// check_output_name: a run may not write over one of the files it reads.
//
// A plain sort (SORT without ADDR, KEYO, LIMI, INCL, OMIT, OUTF and OUTR)
// passes at once: its input is read whole before the output is created.
// Otherwise the output name's first token must exist (212), the input
// specification must hold a name (213), and no input name may reach the
// output file (211). Names reach the same file when they are equal, equal
// ignoring letter case (the DOS name rules find an existing name in any
// case), or when the platform resolves them to one file (./S1.T and s1.t).
// Such a run would create the output, truncating it, while it still reads
// the same file as input.
#include <cstring>

#include "engine/limits.h"
#include "engine/statements/scanner.h"
#include "engine/statements/statements.h"
#include "engine/status_codes.h"

namespace engine {
namespace {

bool plain_sort(const mark_set& marks) {
  if (!marks.given(kStmtSort)) return false;
  for (const uint8_t m : {kStmtAddr, kStmtKeyo, kStmtLimi, kStmtIncl, kStmtOmit, kStmtOutf, kStmtOutr})
    if (marks.given(m)) return false;
  return true;
}

uint8_t upper(char c) {
  const auto u = static_cast<uint8_t>(c);
  return u >= 'a' && u <= 'z' ? static_cast<uint8_t>(u - 0x20) : u;
}

bool equal_ignoring_case(const char* a, const char* b, uint16_t length) {
  for (uint16_t i = 0; i < length; ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// Copies a name of at most 63 characters with its zero; false when longer.
bool name_copy(char (&out)[kFileNameSize], const char* chars, uint16_t length) {
  if (length >= sizeof out) return false;
  std::memcpy(out, chars, length);
  out[length] = '\0';
  return true;
}

}  // namespace

bool check_output_name(const run_context& run, const run_settings& settings, run_status& status) {
  const sort_request& request = run.request;
  if (plain_sort(settings.marks)) return true;

  token tok;
  scanner output_text(request.output_name, request.output_name_length);
  if (!output_text.next(tok))
    return fail_in_text(status, status::kNoOutputName, caller_text::output_name, request.output_name_length, 0);
  const char* output = output_text.chars(tok);
  const uint16_t output_length = tok.length;
  char output_copy[kFileNameSize];
  const bool output_copied = name_copy(output_copy, output, output_length);

  // Standard output is no file that an input name could reach.
  const bool to_stream = run.options.dash_is_standard_stream && output_length == 1 && output[0] == '-';
  scanner names(request.input_spec, request.input_spec_length);
  if (!names.next(tok))
    return fail_in_text(status, status::kNoInputName, caller_text::input_spec, request.input_spec_length, 0);
  if (to_stream) return true;
  do {
    const char* input = names.chars(tok);
    if (run.options.dash_is_standard_stream && tok.length == 1 && input[0] == '-') continue;  // standard input
    char input_copy[kFileNameSize];
    const bool same = (tok.length == output_length && equal_ignoring_case(input, output, output_length)) ||
                      (output_copied && name_copy(input_copy, input, tok.length) &&
                       run.dos.same_file(input_copy, output_copy));
    if (same) {
      fail_in_text(status, status::kOutputIsInput, caller_text::input_spec, tok.start, tok.length);
      status.facts.cause = failure_cause::file;
      set_fact_file(status.facts, input, tok.length);
      return false;
    }
  } while (names.next(tok));
  return true;
}

}  // namespace engine
