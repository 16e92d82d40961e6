#include "tests/support/test_support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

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

bool is_temporary_name(const std::string& name) {
  // <name>.<digits>-<digits>.tmp
  const std::string tail = ".tmp";
  if (name.size() < tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) return false;
  size_t at = name.size() - tail.size();
  const auto digits_before = [&](size_t end) {
    size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(name[begin - 1]))) --begin;
    return begin;
  };
  const size_t count = digits_before(at);
  if (count == at || count == 0 || name[count - 1] != '-') return false;
  const size_t process = digits_before(count - 1);
  return process < count - 1 && process > 1 && name[process - 1] == '.';
}

std::vector<std::string> readable_names(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& n : names) {
    if (!is_temporary_name(n)) {
      out.push_back(n);
      continue;
    }
    const size_t dash = n.rfind('-');
    const size_t dot = n.rfind('.', dash);
    out.push_back(n.substr(0, dot) + " (temporary)");
  }
  return out;
}

namespace {
std::vector<std::string> entries(const std::string& dir, bool (*wanted)(const std::string&)) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (wanted(name)) found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  return found;
}
}  // namespace

std::vector<std::string> temporaries_left(const std::string& dir) { return entries(dir, is_temporary_name); }

std::vector<std::string> work_files_left(const std::string& dir) {
  return entries(dir, [](const std::string& name) {
    std::string upper;
    for (const char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper.rfind("SORTWORK.", 0) == 0 ||
           (upper.size() == 12 && upper.rfind("SORT", 0) == 0 && upper.ends_with(".TMP"));
  });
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
