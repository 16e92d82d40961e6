#include "tests/support/test_support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/run_options.h"
#include "engine/run_sort.h"
#include "platform/posix_dos.h"

namespace testing_support {

std::string hex(const uint8_t* bytes, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

void ScratchDir::SetUp() {
  char buf[4096];
  previous_ = ::getcwd(buf, sizeof buf) ? buf : ".";
  std::string tmpl = (std::filesystem::temp_directory_path() / "sortrun-test-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  dir_ = tmpl;
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
}

void ScratchDir::TearDown() {
  if (::chdir(previous_.c_str()) != 0) return;
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& name) {
  struct stat sb;
  return ::stat(name.c_str(), &sb) == 0;
}

run_result sort_run(const std::string& input, const std::string& output, const std::string& control,
                    dos::Dos* services) {
  run_result r;
  std::unique_ptr<dos::PosixDos> own;
  if (!services) {
    own = std::make_unique<dos::PosixDos>();
    services = own.get();
  }
  engine::run_sort_with(*services, input.c_str(), output.c_str(), control.c_str(), &r.count, &r.status,
                        &r.full_count);
  return r;
}

std::string run_command(const std::string& command_line, int* exit_code) {
  std::string out;
  FILE* p = ::popen(command_line.c_str(), "r");
  if (!p) {
    if (exit_code) *exit_code = -1;
    return out;
  }
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int st = ::pclose(p);
  if (exit_code) *exit_code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

std::string program(const std::string& name) { return std::string(SORTRUN_BINARY_DIR) + "/" + name; }
std::string source_path(const std::string& relative) {
  return std::string(SORTRUN_SOURCE_DIR) + "/" + relative;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    had_ = true;
    old_ = old;
  }
  if (value) ::setenv(name, value, 1);
  else ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (had_) ::setenv(name_.c_str(), old_.c_str(), 1);
  else ::unsetenv(name_.c_str());
}

}  // namespace testing_support
