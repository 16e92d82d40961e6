// libFuzzer target: one sort run on fuzzed control statements, input bytes
// and memory.
//
// An input is read as: two bytes, low byte first, that choose the memory
// (a value below 20 is taken as it stands, to reach the refusals of too
// little memory; any other is mapped onto 600 to 46,561 paragraphs); one
// byte whose low bit asks for the input file twice ("IN+IN"); the control
// statements up to the first zero byte (at most 255 bytes); the rest is
// the input file IN. The run writes OUT.
//
// Every run starts in an empty folder of its own (a fresh temporary folder
// for the process, emptied before each run), through services that stay
// inside it: names that leave it (an absolute path, "..") are refused, as
// is writing more than 16 MB (a disk that is full), so that no statement
// can reach other files or fill the disk. The console and the keyboard are
// the double's (a PAUS prompt does not wait).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/run_options.h"
#include "engine/run_sort.h"
#include "platform/faulty_dos.h"
#include "tests/fuzz/sandbox.h"

namespace {

constexpr size_t kMaxControl = 255;

std::filesystem::path g_folder;

// The services of a fuzzed run: the fault double (console, keys) over the
// real ones, kept inside the run's folder.
using sandbox = fuzzing::folder_sandbox<dos::faulty_services>;

void empty_the_folder() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(g_folder, ec))
    std::filesystem::remove_all(e.path(), ec);
}

void remove_the_folder() {
  std::error_code ec;
  std::filesystem::current_path(g_folder.parent_path(), ec);
  std::filesystem::remove_all(g_folder, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (std::filesystem::temp_directory_path() / "sortrun-fuzz-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  g_folder = pattern;
  std::filesystem::current_path(g_folder);
  std::atexit(remove_the_folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint16_t memory = static_cast<uint16_t>(data[0] | (data[1] << 8));
  const uint16_t paragraphs =
      memory < 20 ? memory : static_cast<uint16_t>(600 + memory % (dos::kDefaultFreeParagraphs - 600 + 1));
  const bool twice = (data[2] & 1) != 0;
  data += 3;
  size -= 3;
  const auto* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t control_length = zero ? static_cast<size_t>(zero - data) : size;
  if (control_length > kMaxControl) return 0;
  const std::string control(reinterpret_cast<const char*>(data), control_length);
  const size_t input_at = zero ? control_length + 1 : size;

  empty_the_folder();
  {
    std::ofstream in("IN", std::ios::binary);
    in.write(reinterpret_cast<const char*>(data + input_at), static_cast<std::streamsize>(size - input_at));
  }
  sandbox services(paragraphs);
  int16_t count = 0;
  int16_t status = 0;
  engine::run_sort_with(services, twice ? "IN+IN" : "IN", "OUT", control.c_str(), &count, &status, nullptr);
  // What every run must leave, whatever its status.
  if (services.open_handles() != 0 || services.scratch_tickets() != 0) std::abort();
  return 0;
}
