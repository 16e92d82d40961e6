// The name checks of a run: a run may not write over one of the files it
// reads, and none of its input or output names may be one of its own
// work files.
//
// check_output_name. A plain sort (SORT without ADDR, KEYO, LIMI, INCL,
// OMIT, OUTF and OUTR) passes at once: its input is read whole before the
// output takes the place of the output file. Otherwise the output name
// must hold a token (212), the input specification must hold a name
// (213), and no input name may reach the output file (211). The output
// file is the whole output text as the destination creates it, not just
// its first token: the input "A B" (quoted) and the output A B are one
// file.
//
// Before these, an output name that its folder's file system cannot take
// (a last part too long) is refused with 210, before anything is sorted.
//
// check_work_file_names, once the run holds its work-file set: no input
// name and not the output name may reach one of the set's 32 files (the
// strings, X and Z), in the character the run claimed and in the one it
// asked for; 211 before anything is created. Creating a work file
// truncates it, so an input of that name would be lost and an output of
// that name deleted by the merge.
//
// Names reach the same file when they are equal ignoring letter case (the
// DOS name rules find an existing name in any case), or when the platform
// resolves them to one file: ./S1.T and s1.t, a symbolic or a hard link;
// a name that does not exist yet by its folder and name.
#include <cstring>
#include <vector>

#include "engine/core/file_name.h"
#include "engine/core/limits.h"
#include "engine/core/status_codes.h"
#include "engine/core/work_files.h"
#include "engine/statements/scanner.h"
#include "engine/statements/statements.h"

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

// Copies a name the run takes with its zero; false when longer.
bool name_copy(const run_options& options, file_name& out, const char* chars, size_t length) {
  return length <= longest_name(options) && out.assign(chars, length);
}

// The names of a run's files, each resolved once: its output name (the
// whole text) and its input names.
class run_file_names {
 public:
  explicit run_file_names(const run_context& run) : dos_(run.dos), options_(run.options) {
    const sort_request& request = run.request;
    add(request.output_name, request.output_name_length);
    scanner names(request.input_spec, request.input_spec_length);
    token tok;
    while (names.next(tok)) add(names.chars(tok), tok.length);
  }

  // True when name reaches one of the run's files.
  bool reached_by(const char* name) const {
    const size_t length = std::strlen(name);
    dos::file_identity identity;
    bool identified = false;
    for (const entry& e : entries_) {
      if (e.length == length && equal_ignoring_case(e.chars, name, static_cast<uint16_t>(length)))
        return true;
      if (!e.identified || length > longest_name(options_)) continue;
      if (!identified) {
        dos_.identify(name, identity);
        identified = true;
      }
      if (identity == e.identity) return true;
    }
    return false;
  }

 private:
  struct entry {
    const char* chars = nullptr;
    size_t length = 0;
    bool identified = false;  // the name fits a file name and was resolved
    dos::file_identity identity;
  };
  void add(const char* chars, size_t length) {
    entry& e = entries_.emplace_back();
    e.chars = chars;
    e.length = length;
    file_name copy;
    e.identified = name_copy(options_, copy, chars, length);
    if (e.identified) dos_.identify(copy.data(), e.identity);
  }

  dos::services& dos_;
  const run_options& options_;
  std::vector<entry> entries_;
};

}  // namespace

bool names_a_run_file(const run_context& run, const char* name) {
  return run_file_names(run).reached_by(name);
}

// An output name whose last part is longer than its folder's file system
// takes could never be created: refused now (210), not after the sort.
bool output_name_fits(const run_context& run, run_status& status) {
  const sort_request& request = run.request;
  if (run.options.dash_is_standard_stream && request.output_name_length == 1 && request.output_name[0] == '-')
    return true;
  file_name output;
  if (!name_copy(run.options, output, request.output_name, request.output_name_length)) return true;
  if (output.data()[0] == '\0' || run.dos.name_fits(output.data())) return true;
  return fail_on_file(status, status::kCreateDestination, output.data(), run.dos.last_error());
}

bool check_output_name(const run_context& run, const run_settings& settings, run_status& status) {
  const sort_request& request = run.request;
  if (!output_name_fits(run, status)) return false;
  if (plain_sort(settings.marks)) return true;

  token tok;
  scanner output_text(request.output_name, request.output_name_length);
  if (!output_text.next(tok))
    return fail_in_text(status, status::kNoOutputName, caller_text::output_name, request.output_name_length,
                        0);
  // The file the destination creates: the whole text.
  const char* output = request.output_name;
  const uint16_t output_length = request.output_name_length;
  file_name output_copy;
  const bool output_copied = name_copy(run.options, output_copy, output, output_length);

  // Standard output is no file that an input name could reach.
  const bool to_stream = run.options.dash_is_standard_stream && output_length == 1 && output[0] == '-';
  scanner names(request.input_spec, request.input_spec_length);
  if (!names.next(tok))
    return fail_in_text(status, status::kNoInputName, caller_text::input_spec, request.input_spec_length, 0);
  if (to_stream) return true;
  do {
    const char* input = names.chars(tok);
    if (run.options.dash_is_standard_stream && tok.length == 1 && input[0] == '-')
      continue;  // standard input
    file_name input_copy;
    const bool same = (tok.length == output_length && equal_ignoring_case(input, output, output_length)) ||
                      (output_copied && name_copy(run.options, input_copy, input, tok.length) &&
                       run.dos.same_file(input_copy.data(), output_copy.data()));
    if (same) {
      fail_in_text(status, status::kOutputIsInput, caller_text::input_spec, tok.start, tok.length);
      status.facts.cause = failure_cause::file;
      set_fact_file(status.facts, input, tok.length);
      return false;
    }
  } while (names.next(tok));
  return true;
}

bool check_work_file_names(const run_context& run, const run_settings& settings, char requested,
                           run_status& status) {
  static constexpr char kSuffixes[] = "123456789ABCDEFGHIJKLMNOPQRSTUXZ";
  const run_file_names files(run);
  run_settings names = settings;
  const char sets[] = {settings.user_char, requested};
  const int count = requested == settings.user_char ? 1 : 2;  // 1: the run kept its character
  for (int i = 0; i < count; ++i) {
    names.user_char = sets[i];
    for (const char* s = kSuffixes; *s; ++s)
      if (files.reached_by(name_work_file(names, *s).data())) return fail(status, status::kOutputIsInput);
  }
  return true;
}

}  // namespace engine
