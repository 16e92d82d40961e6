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
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/run_options.h"
#include "engine/core/status_codes.h"
#include "engine/explain.h"
#include "engine/run_options_environment.h"
#include "engine/run_sort.h"
#include "platform/interrupt_cleanup.h"
#include "platform/posix_dos.h"
#include "platform/standard_streams.h"
#include "tools/console_listener.h"
#include "tools/messages.h"

namespace {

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
      "Each text may hold at most 65534 characters, a file name as many as the\n"
      "system takes. The last line printed is\n"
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

// What the command line asks for.
struct arguments {
  std::string input_spec;
  std::string output_name;
  std::string control;
  bool control_from_file = false;
  bool lf = false;
  bool explain = false;
  bool quiet = false;
};

// The options that only show something and end the program at once.
bool information_asked(const std::string& arg, int& exit_code) {
  if (arg == "--help" || arg == "-h") {
    usage(stdout);
    exit_code = 0;
    return true;
  }
  if (arg == "--version") {
    std::puts("sortrun " SORTRUN_VERSION);
    exit_code = 0;
    return true;
  }
  return false;
}

// The switches: true when arg is one (and it is set).
bool switch_given(const std::string& arg, arguments& args) {
  const struct {
    const char* word;
    bool arguments::*flag;
  } switches[] = {{"--lf", &arguments::lf},
                  {"--explain", &arguments::explain},
                  {"--quiet", &arguments::quiet},
                  {"-q", &arguments::quiet}};
  for (const auto& s : switches) {
    if (arg != s.word) continue;
    args.*(s.flag) = true;
    return true;
  }
  return false;
}

// -c FILE: the control statements, the file's bytes as they stand.
bool read_control_file(const char* file, arguments& args, int& exit_code) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    exit_code = usage_error(std::string("cannot read control file ") + file + ": " + std::strerror(errno));
    return false;
  }
  args.control.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  args.control_from_file = true;
  return true;
}

// One more positional argument (at most three).
bool take_positional(const std::string& arg, std::string (&positional)[3], int& count, int& exit_code) {
  if (count == 3) {
    exit_code = usage_error("too many arguments");
    return false;
  }
  positional[count++] = arg;
  return true;
}

// The two or three positional arguments into their places.
bool place_positional(const std::string (&positional)[3], int count, arguments& args, int& exit_code) {
  if (count < 2) {
    exit_code = usage_error("INPUT_SPEC and OUTPUT_NAME are required");
    return false;
  }
  if (count == 3) {
    if (args.control_from_file) {
      exit_code = usage_error("give the control statements either with -c or as an argument");
      return false;
    }
    args.control = positional[2];
  }
  args.input_spec = positional[0];
  args.output_name = positional[1];
  return true;
}

// Reads the command line; false with the exit code when the program ends
// here (--help and --version: 0; a usage error: 2).
bool read_arguments(int argc, char** argv, arguments& args, int& exit_code) {
  std::string positional[3];
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (information_asked(arg, exit_code)) return false;
    if (switch_given(arg, args)) continue;
    if (arg == "-c") {
      if (i + 1 >= argc) {
        exit_code = usage_error("-c needs a file name");
        return false;
      }
      if (!read_control_file(argv[++i], args, exit_code)) return false;
      continue;
    }
    if (arg == "--") {
      for (++i; i < argc; ++i)
        if (!take_positional(argv[i], positional, count, exit_code)) return false;
      break;
    }
    // An option is "-" with a letter or a second "-"; "-" alone, or "-+IN",
    // is an input specification beginning with standard input.
    const bool option_like = arg.size() > 1 && arg[0] == '-' &&
                             (std::isalpha(static_cast<unsigned char>(arg[1])) || arg[1] == '-');
    if (option_like) {
      exit_code = usage_error("unknown option " + arg);
      return false;
    }
    if (!take_positional(arg, positional, count, exit_code)) return false;
  }
  return place_positional(positional, count, args, exit_code);
}

// Refuses a text longer than the run takes (a usage error).
bool check_text_lengths(const arguments& args, const engine::run_options& options, int& exit_code) {
  const char* names[] = {"INPUT_SPEC", "OUTPUT_NAME", "CONTROL_STATEMENTS"};
  const std::string* texts[] = {&args.input_spec, &args.output_name, &args.control};
  const uint16_t longest = engine::longest_text(options);
  for (int t = 0; t < 3; ++t) {
    if (std::strlen(texts[t]->c_str()) > longest) {
      exit_code =
          usage_error(std::string(names[t]) + " is longer than " + std::to_string(longest) + " characters");
      return false;
    }
  }
  return true;
}

// The settings of the environment: the engine's memory in paragraphs, and
// the memory and threads of the merge (a bad one is a usage error).
bool read_settings(engine::run_options& options, uint16_t& paragraphs, int& exit_code) {
  std::string error;
  if (engine::free_paragraphs_setting(paragraphs, error) && engine::options_from_environment(options, error))
    return true;
  exit_code = usage_error(error);
  return false;
}

// --explain, and the check that standard output can take the output: the
// statements read without running them. True with the exit code when the
// program ends here.
bool explained(dos::services& services, const engine::run_options& options, const arguments& args,
               const sortrun::run_texts& texts, int& exit_code) {
  const engine::statement_reading reading = engine::explain_statements(
      services, options, args.input_spec.c_str(), args.output_name.c_str(), args.control.c_str());
  if (args.explain) {
    std::fputs(reading.text.c_str(), stdout);
    exit_code = reading.status == 0 ? 0 : 1;
    if (reading.status != 0)
      std::fputs(sortrun::failure_message(reading.status, reading.failure, texts).c_str(), stderr);
    return true;
  }
  if (reading.status == 0 && reading.output_rewritten_at_end) {
    exit_code = usage_error(
        "standard output cannot take this output: its header receives the record count at the end "
        "(file types CR, DBI, DB3 and OUTF); name an output file");
    return true;
  }
  return false;
}

// The run, then its result line (on result_stream) and, for a nonzero
// status, the message; the exit code.
int run_and_report(sortrun::console_services& services, engine::run_options& options, const arguments& args,
                   const engine::failure_facts& facts, const sortrun::run_texts& texts, FILE* result_stream) {
  sortrun::console_listener listener(stderr, !args.quiet && ::isatty(STDERR_FILENO));
  options.listener = &listener;
  services.clear_before_console(&listener);
  int16_t records = 0;
  int16_t status = 0;
  uint32_t full = 0;
  engine::run_sort_with(services, options, args.input_spec.c_str(), args.output_name.c_str(),
                        args.control.c_str(), &records, &status, &full);
  listener.finish();
  const auto code = static_cast<uint16_t>(status);
  std::fflush(stdout);
  std::fprintf(result_stream, "records=%u status=%u\n", full, code);
  if (code != 0) {
    std::fflush(result_stream);
    std::fputs(sortrun::failure_message(code, facts, texts).c_str(), stderr);
    return 1;
  }
  return 0;
}

// A signal that came once the output was in place: the run has ended as
// it would have, and its exit code stands; standard error tells what the
// signal found (a reader gone away, SIGPIPE, is passed over quietly).
int after_the_run(int exit_code) {
  const int sig = dos::held_signal();
  if (sig == 0 || sig == SIGPIPE) return exit_code;
  const char* name = sig == SIGINT    ? "SIGINT"
                     : sig == SIGTERM ? "SIGTERM"
                     : sig == SIGHUP  ? "SIGHUP"
                                      : "a signal";
  if (exit_code == 0)
    std::fprintf(stderr,
                 "sortrun: %s came after the output was complete; the output is kept and the run ended\n",
                 name);
  else std::fprintf(stderr, "sortrun: %s came as the run ended; the run's result above stands\n", name);
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  dos::guard_standard_streams("sortrun");  // before any file is opened
  arguments args;
  int exit_code = 0;
  if (!read_arguments(argc, argv, args, exit_code)) return exit_code;
  engine::run_options options;
  // Names as long as the system takes them, in texts long enough to hold them.
  options.max_name_length = static_cast<uint16_t>(engine::kLongestSystemName);
  options.tune_process_allocator = true;  // the process is the run's alone
  uint16_t paragraphs = 0;
  if (!check_text_lengths(args, options, exit_code) || !read_settings(options, paragraphs, exit_code))
    return exit_code;

  // "-" is standard input among the input names and standard output as the
  // output name; with the data on standard output, everything else that
  // sortrun and the engine say goes to standard error.
  const bool to_stdout = args.output_name == "-";
  FILE* result_stream = to_stdout ? stderr : stdout;
  // SIGINT, SIGTERM and SIGHUP remove the run's work files and unfinished
  // output and end the program with 128 + the signal number; once the
  // output is in place they wait for the run's end (after_the_run).
  dos::install_interrupt_cleanup("sortrun");
  dos::hold_after_commit();
  sortrun::console_services services(paragraphs);
  services.map_dash_to_standard_streams();
  // The names on the command line may be pipes and devices (a process
  // substitution, /dev/stdout), which sortrun reads and writes as they are.
  services.take_special_files();
  if (to_stdout) services.console_to_standard_error();

  engine::failure_facts facts;
  options.lf_line_ends = args.lf;
  options.dash_is_standard_stream = true;
  options.failure = &facts;
  const sortrun::run_texts texts{args.input_spec, args.output_name, args.control};
  if ((args.explain || to_stdout) && explained(services, options, args, texts, exit_code)) return exit_code;
  return after_the_run(run_and_report(services, options, args, facts, texts, result_stream));
}
