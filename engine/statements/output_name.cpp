// check_output_name: refuses an output file that is also an input file.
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

#include "engine/statements/scanner.h"
#include "engine/statements/statements.h"

namespace engine {
namespace {

bool plain_sort(const engine_state& st) {
  if (!st.statement_flags[kStmtSort]) return false;
  for (const uint8_t m : {kStmtAddr, kStmtKeyo, kStmtLimi, kStmtIncl, kStmtOmit, kStmtOutf,
                          kStmtOutr})
    if (st.statement_flags[m]) return false;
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
bool name_copy(char (&out)[64], const char* chars, uint16_t length) {
  if (length >= sizeof out) return false;
  std::memcpy(out, chars, length);
  out[length] = '\0';
  return true;
}

}  // namespace

bool check_output_name(engine_state& st) {
  if (plain_sort(st)) return true;

  token tok;
  point_scanner(st, st.request->output_name, st.request->output_name_length);
  if (!next_token(st, tok)) return fail(st, status::kNoOutputName);
  const char* output = token_chars(st, tok);
  const uint16_t output_length = tok.length;
  char output_copy[64];
  const bool output_copied = name_copy(output_copy, output, output_length);

  if (!start_input_list(st, tok)) return fail(st, status::kNoInputName);
  do {
    const char* input = token_chars(st, tok);
    if (tok.length == output_length && equal_ignoring_case(input, output, output_length))
      return fail(st, status::kOutputIsInput);
    char input_copy[64];
    if (output_copied && name_copy(input_copy, input, tok.length) &&
        st.dos->same_file(input_copy, output_copy))
      return fail(st, status::kOutputIsInput);
  } while (next_token(st, tok));
  return true;
}

}  // namespace engine
