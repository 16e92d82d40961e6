// libFuzzer target: one sort run as the programs make it, on the real POSIX
// services, with the merge of kept passes by the total order on several
// threads and a memory budget small enough that kept passes go to
// temporary files, the temporary output beside OUT and the claim of a
// work-file set.
//
// An input is read as: two bytes, low byte first, that choose the memory
// of the sort area (mapped onto 600 to 46,561 paragraphs); one byte whose
// bit 0 asks for the input file twice ("IN+IN"), bits 1-2 choose 2 to 5
// threads, bits 3-4 a budget for kept passes of 64 to 256 KB (the least
// the engine takes) and bits 5-6 how often the rest of the input is
// repeated in IN (1 to 4 times, so that an input of the fuzzer's 32 KB
// outgrows the budget and kept passes go to temporary files); the control
// statements up to the first zero byte (at most 255 bytes); the rest is
// the input file IN. The layout is the one of run_sort_fuzz, whose seeds
// (with those bits 0) thus serve here too.
//
// Each input is run twice at once in one folder (on two threads, each
// with services of its own), writing OUT and OUT2, so that the claims of
// work-file sets meet. After the runs, whatever their status:
//   - IN holds its bytes, and no descriptor or scratch entry is left;
//   - the folder holds IN, OUT, OUT2, the memory-variable files when the
//     statements ask for them and, after a failed run, the work files
//     SORTWORK.* that a failed run keeps; nothing else (no temporary
//     output, no temporary file of the kept passes);
//   - an output is there exactly when its run succeeded (the folder
//     starts empty), and two that succeeded are equal;
//   - when the same run through the cascade of work files on one thread
//     succeeds too, both outputs and counts are equal byte for byte.
//
// The services stay inside the run's folder (a fresh temporary folder of
// the process, emptied before each run): a name that leaves it (an
// absolute path, "..") is refused, as is writing more than 16 MB (a disk
// that is full). The console is dropped and a key press does not wait.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/run_options.h"
#include "engine/run_sort.h"
#include "platform/interrupt_cleanup.h"
#include "platform/posix_dos.h"
#include "tests/fuzz/sandbox.h"

namespace {

constexpr size_t kMaxControl = 255;

std::filesystem::path g_folder;

// The real services, kept inside the run's folder, without a console.
class sandbox : public fuzzing::folder_sandbox<dos::posix_services> {
 public:
  using folder_sandbox::folder_sandbox;
  void console_write(const char*, size_t) override {}
  void keyboard_flush() override {}
  void read_key_no_echo() override {}
  int run_command(const char*) override { return -1; }
};

void empty(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    std::filesystem::remove_all(e.path(), ec);
}

std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    names.insert(e.path().filename().string());
  return names;
}

std::string bytes_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int open_descriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

void remove_the_folder() {
  std::error_code ec;
  std::filesystem::current_path(g_folder.parent_path(), ec);
  std::filesystem::remove_all(g_folder, ec);
}

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "posix_run_fuzz: %s\n", what);
  std::abort();
}

struct outcome {
  int16_t status = 0;
  uint32_t count = 0;
  std::string output;
};

// The runs, at once, in folder, each on services of its own, the first
// writing OUT, the second OUT2.
std::vector<outcome> runs_in(const std::filesystem::path& folder, int runs, uint16_t paragraphs,
                             const engine::run_options& options, const char* input,
                             const std::string& control, const std::string& in_bytes) {
  std::filesystem::current_path(folder);
  empty(folder);
  {
    std::ofstream in("IN", std::ios::binary);
    in.write(in_bytes.data(), static_cast<std::streamsize>(in_bytes.size()));
  }
  const char* outputs[] = {"OUT", "OUT2"};
  std::vector<outcome> done(static_cast<size_t>(runs));
  const int descriptors = open_descriptors();
  {
    std::vector<std::unique_ptr<sandbox>> services;
    std::vector<std::thread> threads;
    for (int r = 0; r < runs; ++r) services.push_back(std::make_unique<sandbox>(paragraphs));
    for (size_t r = 0; r < done.size(); ++r)
      threads.emplace_back([&, r] {
        int16_t count = 0;
        engine::run_sort_with(*services[r], options, input, outputs[r], control.c_str(), &count,
                              &done[r].status, &done[r].count);
      });
    for (std::thread& t : threads) t.join();
    // Every file and claim of the runs is closed when they return.
    if (open_descriptors() != descriptors) broken("a descriptor is left open");
  }
  for (size_t r = 0; r < done.size(); ++r) done[r].output = bytes_of(outputs[r]);
  return done;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (std::filesystem::temp_directory_path() / "sortrun-posix-fuzz-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  g_folder = pattern;
  std::filesystem::create_directory(g_folder / "threads");
  std::filesystem::create_directory(g_folder / "cascade");
  std::atexit(remove_the_folder);
  // No drive prefix leads out of the folder.
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    char name[] = "SORTRUN_DRIVE_X";
    name[sizeof name - 2] = drive;
    ::unsetenv(name);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint16_t memory = static_cast<uint16_t>(data[0] | (data[1] << 8));
  const auto paragraphs = static_cast<uint16_t>(600 + memory % (dos::kDefaultFreeParagraphs - 600 + 1));
  const uint8_t flags = data[2];
  const bool twice = (flags & 1) != 0;
  engine::run_options threaded;
  threaded.merge = engine::merge_schedule::total_order;
  threaded.threads = static_cast<uint16_t>(2 + ((flags >> 1) & 3));
  threaded.memory_bytes = static_cast<uint64_t>(((flags >> 3) & 3) + 1) * 64 * 1024;
  const int repeats = 1 + ((flags >> 5) & 3);
  data += 3;
  size -= 3;
  const auto* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t control_length = zero ? static_cast<size_t>(zero - data) : size;
  if (control_length > kMaxControl) return 0;
  const std::string control(reinterpret_cast<const char*>(data), control_length);
  const size_t input_at = zero ? control_length + 1 : size;
  const std::string once(reinterpret_cast<const char*>(data + input_at), size - input_at);
  std::string in_bytes;
  for (int r = 0; r < repeats; ++r) in_bytes += once;
  const char* input = twice ? "IN+IN" : "IN";

  // Two runs at once in one folder: each claims a set of its own (or,
  // with USER, waits for the other's), so both write what one writes.
  const std::filesystem::path here = g_folder / "threads";
  const std::vector<outcome> runs = runs_in(here, 2, paragraphs, threaded, input, control, in_bytes);
  if (dos::scratch::tracked() != 0) broken("a scratch file is still tracked");
  if (bytes_of(here / "IN") != in_bytes) broken("the input changed");
  const std::set<std::string> left = names_in(here);
  const bool failed = runs[0].status != 0 || runs[1].status != 0;
  for (const std::string& name : left) {
    const bool allowed = name == "IN" || name == "OUT" || name == "OUT2" || name == "ZULCOUNT.MEM" ||
                         name == "ZULSTAT.MEM" || (failed && name.rfind("SORTWORK.", 0) == 0);
    if (!allowed) {
      std::fprintf(stderr, "posix_run_fuzz: left behind: %s (statuses %d, %d)\n", name.c_str(),
                   runs[0].status, runs[1].status);
      std::abort();
    }
  }
  if ((runs[0].status == 0) != (left.count("OUT") == 1) || (runs[1].status == 0) != (left.count("OUT2") == 1))
    broken("an output is there without success, or missing after it");
  if (runs[0].status == 0 && runs[1].status == 0 &&
      (runs[0].output != runs[1].output || runs[0].count != runs[1].count))
    broken("two runs at once wrote different outputs");

  // The same run by the cascade on one thread writes the same bytes.
  const outcome& run = runs[0];
  if (run.status == 0) {
    const outcome cascade =
        runs_in(g_folder / "cascade", 1, paragraphs, engine::run_options{}, input, control, in_bytes)[0];
    if (cascade.status == 0 && (cascade.output != run.output || cascade.count != run.count)) {
      std::fprintf(stderr,
                   "posix_run_fuzz: outputs differ: threads %u, %u bytes (%u records); cascade %u bytes (%u "
                   "records)\n",
                   threaded.threads, static_cast<unsigned>(run.output.size()), run.count,
                   static_cast<unsigned>(cascade.output.size()), cascade.count);
      std::abort();
    }
  }
  return 0;
}
