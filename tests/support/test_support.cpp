/*
 * Gives tests a scratch folder, reads and writes whole files, tells leftover temporary and work
 * files by their names, and runs the sort either in this process or as a separate program.
 * ScratchDir changes the working directory of the whole process, so relative names given to the
 * file helpers and to sort_run land in its folder. child_process owns a child's pid and the write
 * end of its stdin pipe; once a wait has reaped the child, its code is kept and no more signals go
 * to that pid.
 */
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

#include "engine/core/run_options.h"
#include "engine/run_options_environment.h"
#include "engine/run_sort.h"
#include "platform/posix_dos.h"

// POSIX has the program declare this variable itself.
extern char** environ;

namespace testing_support {

// Two digits a byte with blanks between: 0x0A, 0xFF gives "0A FF". No bytes give an empty string.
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
  // .sortrun-<12 of 0-9, a-z>.d (the private folder of create_temporary's
  // names), .sortrun-<...>.tmp (its names of earlier versions, as
  // <name>.<...>.tmp), or <name>~<...>.tmp (temporary_name)
  constexpr size_t kRandom = 12;
  // 9 for ".sortrun-", 12 random characters and 2 for ".d": 23 in all.
  if (name.size() == 9 + kRandom + 2 && name.rfind(".sortrun-", 0) == 0 && name.ends_with(".d"))
    return std::all_of(name.begin() + 9, name.end() - 2, [](char c) {
      return std::isdigit(static_cast<unsigned char>(c)) || std::islower(static_cast<unsigned char>(c));
    });
  const std::string tail = ".tmp";
  // The 2 stands for at least one character of a name and its separator, so 18 is the shortest
  // name that can pass.
  if (name.size() < kRandom + tail.size() + 2 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  // In an 18-character "A~<12>.tmp" begin is 2, and the separator is at index 1.
  const size_t begin = name.size() - tail.size() - kRandom;
  for (size_t i = begin; i < begin + kRandom; ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i])) &&
        !std::islower(static_cast<unsigned char>(name[i])))
      return false;
  // This form needs its own test: the character before its random part is '-', which the last line
  // would refuse.
  if (name.size() == kRandom + tail.size() + 9 && name.rfind(".sortrun-", 0) == 0) return true;
  return name[begin - 1] == '.' || name[begin - 1] == '~';
}

// A file opened without a name appears in /proc/PID/fd as a link to "<folder>/#<number>
// (deleted)". The size of the first such link is returned, or -1 when none is found.
long long unnamed_file_size(int pid, const std::string& folder) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  // The kernel's links show resolved paths, so a folder reached through a symbolic link must be
  // resolved before comparing.
  const std::string prefix = std::filesystem::canonical(folder, error).string() + "/#";
  for (const auto& e : std::filesystem::directory_iterator(fds, error)) {
    std::error_code link_error;
    const std::string target = std::filesystem::read_symlink(e.path(), link_error).string();
    // A descriptor closed since the listing gives a link error and is passed over.
    if (link_error || target.rfind(prefix, 0) != 0 || target.find("(deleted)") == std::string::npos) continue;
    struct stat sb;
    // The link's text names no existing file, but stat through the /proc entry reaches the open
    // file itself.
    if (::stat(e.path().c_str(), &sb) == 0) return static_cast<long long>(sb.st_size);
  }
  return -1;
}

// Random parts differ from run to run; without them a test can compare the list with fixed text.
// Order and number of names stay.
std::vector<std::string> readable_names(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& n : names) {
    if (!is_temporary_name(n)) {
      out.push_back(n);
      continue;
    }
    out.push_back(n.rfind(".sortrun-", 0) == 0 ? "(temporary)" : n.substr(0, n.size() - 18) + " (temporary)");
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
  // Directory order is unspecified; sorting makes the result comparable.
  std::sort(found.begin(), found.end());
  return found;
}
}  // namespace

std::vector<std::string> temporaries_left(const std::string& dir) { return entries(dir, is_temporary_name); }

// Case is ignored. The second form is SORT, four characters and .TMP, so "sort0001.tmp" counts
// while "sort1.tmp" doesn't.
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
  // mkdtemp replaces the X's in place, so tmpl holds the real name afterwards.
  std::string tmpl = (std::filesystem::temp_directory_path() / "sortrun-test-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  dir_ = tmpl;
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
}

// Leaves the folder before removing it; if the way back fails, the folder stays. The error code
// keeps a failed removal from throwing.
void ScratchDir::TearDown() {
  if (::chdir(previous_.c_str()) != 0) return;
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file reads as an empty string; file_exists() tells the two apart.
std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& name) {
  struct stat sb;
  return ::stat(name.c_str(), &sb) == 0;
}

run_result sort_run(const std::string& input, const std::string& output, const std::string& control,
                    dos::services* services) {
  run_result r;
  // Declared at function level so that services made here last until the run is over.
  std::unique_ptr<dos::posix_services> own;
  if (!services) {
    // The arena a program gives its services: SORTRUN_FREE_PARAGRAPHS.
    uint16_t paragraphs = dos::kDefaultFreeParagraphs;
    std::string error;
    // A rejected setting falls back to the default and its error text is dropped.
    if (!engine::free_paragraphs_setting(paragraphs, error)) paragraphs = dos::kDefaultFreeParagraphs;
    own = std::make_unique<dos::posix_services>(paragraphs);
    services = own.get();
  }
  engine::run_sort_with(*services, input.c_str(), output.c_str(), control.c_str(), &r.count, &r.status,
                        &r.full_count);
  return r;
}

// Reads to the end before pclose, so a command with much output can't block on a full pipe. Its
// stderr isn't captured. The exit code is -1 if the command can't be started or a signal ended the
// shell.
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

// args[0] must be a path, since posix_spawn doesn't search PATH.
child_process::child_process(const std::vector<std::string>& args, const std::vector<std::string>& env,
                             const std::string& stdout_file, const std::string& stderr_file) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
  // Were the write end left open in the child, its stdin would never reach the end after
  // close_input().
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  for (const std::string& e : env) environment.push_back(e);
  // Pointers are taken only once the strings are all in place: a growing vector would move them
  // and leave the pointers dangling.
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argument_copy = args;
  std::vector<char*> argv;
  for (std::string& a : argument_copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[0]);
  if (rc != 0) {
    ::close(pipe_fds[1]);
    return;
  }
  pid_ = pid;
  input_ = pipe_fds[1];
}

// The wait after SIGKILL reaps the child, so no zombie stays behind.
child_process::~child_process() {
  if (pid_ > 0 && !waited_) {
    ::kill(pid_, SIGKILL);
    wait();
  }
  close_input();
}

void child_process::signal(int sig) const {
  // After reaping, the system may give the pid to another process, which must not get the signal.
  if (pid_ > 0 && !waited_) ::kill(pid_, sig);
}

void child_process::close_input() {
  // The exchange makes a second call do nothing.
  if (input_ >= 0) ::close(std::exchange(input_, -1));
}

// A child that reads stdin to its end needs close_input() first, or this blocks. Later calls
// return the stored code, as a child can be reaped only once.
int child_process::wait() {
  if (pid_ <= 0) return -1;
  if (waited_) return code_;
  int wstatus = 0;
  while (::waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
  }
  waited_ = true;
  // Death by a signal is reported as a shell does: SIGKILL, 9, gives 137.
  code_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : WIFSIGNALED(wstatus) ? 128 + WTERMSIG(wstatus) : -1;
  return code_;
}

// WUNTRACED reports a stop as well as an end. If the child ended instead, it's reaped here, so the
// code is stored for wait().
bool child_process::wait_stopped() {
  if (pid_ <= 0 || waited_) return false;
  int wstatus = 0;
  while (::waitpid(pid_, &wstatus, WUNTRACED) < 0 && errno == EINTR) {
  }
  if (WIFSTOPPED(wstatus)) return true;
  waited_ = true;
  code_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : WIFSIGNALED(wstatus) ? 128 + WTERMSIG(wstatus) : -1;
  return false;
}

bool stopped(int pid) {
  // State T in /proc/PID/stat, behind the program's name in parentheses.
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  // The name may itself contain parentheses, so the last one counts: in "12 (a) b) T 1" the state
  // is two characters behind it. A process that is gone gives an empty text and false.
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'T';
}

// Counts the sleeps, not the clock, so slow conditions stretch the limit. With 10 it checks at 0,
// 2, 4, 6, 8 and 10, then once more after the last sleep.
bool wait_until(const std::function<bool()>& condition, int milliseconds) {
  for (int waited = 0; waited <= milliseconds; waited += 2) {
    if (condition()) return true;
    ::usleep(2000);
  }
  return condition();
}

std::string program(const std::string& name) { return std::string(SORTRUN_BINARY_DIR) + "/" + name; }
std::string source_path(const std::string& relative) {
  return std::string(SORTRUN_SOURCE_DIR) + "/" + relative;
}

// A null value removes the variable for the scope. The old value is copied, since setenv may
// invalidate what getenv returned.
ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    had_ = true;
    old_ = old;
  }
  if (value) ::setenv(name, value, 1);
  else ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  // had_ separates a variable that was set to nothing from one that wasn't set.
  if (had_) ::setenv(name_.c_str(), old_.c_str(), 1);
  else ::unsetenv(name_.c_str());
}

}  // namespace testing_support
