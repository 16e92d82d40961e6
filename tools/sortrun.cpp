// sortrun: one sort engine run from the command line, in the current
// directory.
//
//   sortrun [options] INPUT_SPEC OUTPUT_NAME [CONTROL_STATEMENTS]
//
// The last line on standard output is "records=N status=S" with the full
// 32-bit record count (on standard error when the output is standard
// output); a nonzero status also gets a message on standard error, with
// the file and the system's reason or the statement and the place where
// its reading stopped. Exit code 0 for status 0, 1 for any other status, 2
// for a usage error. See sortrun(1).
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/status_codes.h"
#include "engine/explain.h"
#include "engine/run_options.h"
#include "engine/run_sort.h"
#include "platform/interrupt_cleanup.h"
#include "platform/posix_dos.h"
#include "tools/messages.h"
#include "tools/progress_line.h"

namespace {

constexpr size_t kMaxText = 255;

void usage(FILE* out) {
  std::fputs(
      "usage: sortrun [options] INPUT_SPEC OUTPUT_NAME [CONTROL_STATEMENTS]\n"
      "\n"
      "Runs one sort engine run in the current directory.\n"
      "  INPUT_SPEC          input file names joined by '+'; '-' is standard input\n"
      "  OUTPUT_NAME         the output file; '-' is standard output\n"
      "  CONTROL_STATEMENTS  the control statements (default: none)\n"
      "\n"
      "options:\n"
      "  -c FILE     read the control statements from FILE, bytes as they stand\n"
      "  --lf        text lines end at LF (not CR LF), no end byte 1Ah is written\n"
      "  --explain   show how the control statements are read, and run nothing\n"
      "  --quiet     no progress line on the terminal\n"
      "  --help      show this text\n"
      "  --version   show the version\n"
      "\n"
      "Each text may hold at most 255 characters. The last line printed is\n"
      "'records=N status=S' (on standard error when the output is '-').\n"
      "Exit code: 0 status 0, 1 another status, 2 usage.\n"
      "Settings: SORTRUN_FREE_PARAGRAPHS (memory in 16-byte paragraphs),\n"
      "SORTRUN_DRIVE_<X> (directory of drive X: in WORK statements),\n"
      "SORTRUN_MEMORY (real memory for sorted data, bytes with K, M or G),\n"
      "SORTRUN_THREADS (threads to use; default: the machine's cores).\n"
      "The manual: man sortrun.\n",
      out);
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "sortrun: %s\n", message.c_str());
  std::fputs("Try 'sortrun --help'.\n", stderr);
  return 2;
}

// What sortrun hears from the engine during the run: dropped bytes become
// warnings, progress the line on the terminal.
class console_listener : public engine::run_listener {
 public:
  explicit console_listener(bool progress) : line_(stderr, progress) {}
  void incomplete_record_dropped(const char* file, uint32_t bytes, bool text_lines) override {
    line_.clear();
    std::fputs(sortrun::dropped_bytes_warning(file, bytes, text_lines).c_str(), stderr);
  }
  void lines_end_in_lf(const char* file) override {
    line_.clear();
    std::fputs(sortrun::lf_lines_warning(file).c_str(), stderr);
  }
  void progress(const engine::run_progress& at) override { line_.update(at); }
  void finish() { line_.clear(); }

 private:
  sortrun::progress_line line_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string control;
  bool control_from_file = false;
  bool lf = false;
  bool explain = false;
  bool quiet = false;
  std::string positional[3];
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return 0;
    }
    if (arg == "--version") {
      std::puts("sortrun " SORTRUN_VERSION);
      return 0;
    }
    if (arg == "--lf") {
      lf = true;
      continue;
    }
    if (arg == "--explain") {
      explain = true;
      continue;
    }
    if (arg == "--quiet" || arg == "-q") {
      quiet = true;
      continue;
    }
    if (arg == "-c") {
      if (i + 1 >= argc) return usage_error("-c needs a file name");
      std::ifstream in(argv[++i], std::ios::binary);
      if (!in)
        return usage_error(std::string("cannot read control file ") + argv[i] + ": " + std::strerror(errno));
      control.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      control_from_file = true;
      continue;
    }
    if (arg == "--") {
      for (++i; i < argc; ++i) {
        if (count == 3) return usage_error("too many arguments");
        positional[count++] = argv[i];
      }
      break;
    }
    // An option is "-" with a letter or a second "-"; "-" alone, or "-+IN",
    // is an input specification beginning with standard input.
    const bool option_like = arg.size() > 1 && arg[0] == '-' &&
                             (std::isalpha(static_cast<unsigned char>(arg[1])) || arg[1] == '-');
    if (option_like) return usage_error("unknown option " + arg);
    if (count == 3) return usage_error("too many arguments");
    positional[count++] = arg;
  }
  if (count < 2) return usage_error("INPUT_SPEC and OUTPUT_NAME are required");
  if (count == 3) {
    if (control_from_file) return usage_error("give the control statements either with -c or as an argument");
    control = positional[2];
  }
  const char* names[] = {"INPUT_SPEC", "OUTPUT_NAME", "CONTROL_STATEMENTS"};
  const std::string* texts[] = {&positional[0], &positional[1], &control};
  for (int t = 0; t < 3; ++t) {
    if (std::strlen(texts[t]->c_str()) > kMaxText)
      return usage_error(std::string(names[t]) + " is longer than 255 characters");
  }
  uint16_t paragraphs = 0;
  std::string error;
  if (!dos::free_paragraphs_setting(paragraphs, error)) return usage_error(error);
  engine::run_options options;
  options.merge = engine::merge_schedule::by_total_order;
  if (!dos::memory_setting(options.memory_bytes, error)) return usage_error(error);
  if (!dos::threads_setting(options.threads, error)) return usage_error(error);

  // "-" is standard input among the input names and standard output as the
  // output name; with the data on standard output, everything else that
  // sortrun and the engine say goes to standard error.
  const bool to_stdout = positional[1] == "-";
  FILE* result_stream = to_stdout ? stderr : stdout;
  // SIGINT, SIGTERM and SIGHUP remove the run's work files and unfinished
  // output and end the program with 128 + the signal number.
  dos::install_interrupt_cleanup("sortrun");
  dos::posix_services services(paragraphs);
  services.map_dash_to_standard_streams();
  if (to_stdout) services.console_to_standard_error();

  engine::failure_facts facts;
  options.lf_line_ends = lf;
  options.dash_is_standard_stream = true;
  options.failure = &facts;
  const sortrun::run_texts run_texts{positional[0], positional[1], control};

  if (explain || to_stdout) {
    const engine::statement_reading reading = engine::explain_statements(
        services, options, positional[0].c_str(), positional[1].c_str(), control.c_str());
    if (explain) {
      std::fputs(reading.text.c_str(), stdout);
      if (reading.status == 0) return 0;
      std::fputs(sortrun::failure_message(reading.status, reading.failure, run_texts).c_str(), stderr);
      return 1;
    }
    if (reading.status == 0 && reading.output_rewritten_at_end)
      return usage_error(
          "standard output cannot take this output: its header receives the record count at the end "
          "(file types CR, DBI, DB3 and OUTF); name an output file");
  }

  console_listener listener(!quiet && ::isatty(STDERR_FILENO));
  options.listener = &listener;
  int16_t records = 0;
  int16_t status = 0;
  uint32_t full = 0;
  engine::run_sort_with(services, options, positional[0].c_str(), positional[1].c_str(), control.c_str(),
                        &records, &status, &full);
  listener.finish();
  const auto code = static_cast<uint16_t>(status);
  std::fflush(stdout);
  std::fprintf(result_stream, "records=%u status=%u\n", full, code);
  if (code != 0) {
    std::fflush(result_stream);
    std::fputs(sortrun::failure_message(code, facts, run_texts).c_str(), stderr);
    return 1;
  }
  return 0;
}
