// sortrun: one sort engine run from the command line, in the current
// directory.
//
//   sortrun [options] INPUT_SPEC OUTPUT_NAME [CONTROL_STATEMENTS]
//
// The last line on standard output is "records=N status=S" with the full
// 32-bit record count; a nonzero status also gets one line on standard
// error. Exit code 0 for status 0, 1 for any other status, 2 for a usage
// error.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/run_options.h"
#include "engine/run_sort.h"
#include "engine/status_codes.h"
#include "platform/posix_dos.h"

namespace {

constexpr size_t kMaxText = 255;

void usage(FILE* out) {
  std::fputs(
      "usage: sortrun [options] INPUT_SPEC OUTPUT_NAME [CONTROL_STATEMENTS]\n"
      "\n"
      "Runs one sort engine run in the current directory.\n"
      "  INPUT_SPEC          input file names joined by '+'\n"
      "  OUTPUT_NAME         the output file\n"
      "  CONTROL_STATEMENTS  the control statements (default: none)\n"
      "\n"
      "options:\n"
      "  -c FILE     read the control statements from FILE, bytes as they stand\n"
      "  --help      show this text\n"
      "  --version   show the version\n"
      "\n"
      "Each text may hold at most 255 characters. The last line printed is\n"
      "'records=N status=S'. Exit code: 0 status 0, 1 another status, 2 usage.\n"
      "Settings: SORTRUN_FREE_PARAGRAPHS (memory in 16-byte paragraphs),\n"
      "SORTRUN_DRIVE_<X> (directory of drive X: in WORK statements),\n"
      "SORTRUN_MEMORY (real memory for sorted data, bytes with K, M or G),\n"
      "SORTRUN_THREADS (threads to use; default: the machine's cores).\n",
      out);
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "sortrun: %s\n", message.c_str());
  std::fputs("Try 'sortrun --help'.\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string control;
  bool control_from_file = false;
  std::string positional[3];
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return 0;
    }
    if (arg == "--version") {
      std::puts("sortrun 1.0.0");
      return 0;
    }
    if (arg == "-c") {
      if (i + 1 >= argc) return usage_error("-c needs a file name");
      std::ifstream in(argv[++i], std::ios::binary);
      if (!in) return usage_error(std::string("cannot read control file ") + argv[i]);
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
    if (arg.size() > 1 && arg[0] == '-') return usage_error("unknown option " + arg);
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

  dos::PosixDos services(paragraphs);
  int16_t records = 0;
  int16_t status = 0;
  uint32_t full = 0;
  engine::run_sort_with(services, options, positional[0].c_str(), positional[1].c_str(), control.c_str(), &records,
                        &status, &full);
  const auto code = static_cast<uint16_t>(status);
  std::fflush(stdout);
  std::printf("records=%u status=%u\n", full, code);
  if (code != 0) {
    std::fprintf(stderr, "sortrun: status %u: %s\n", code, engine::status::meaning(code));
    return 1;
  }
  return 0;
}
