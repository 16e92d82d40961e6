// The POSIX services' command processor: a command's words run as a
// program found by PATH, without a shell.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix_dos.h"

extern char** environ;

namespace dos {

namespace {

// An executable regular file.
bool runnable(const std::string& path) {
  struct stat sb;
  return ::stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program a command word names: a word with a slash as it stands;
// otherwise the first runnable file of that name in the absolute entries
// of PATH. Empty, "." and other relative entries are passed over, so a
// program in the current directory is never run by its bare name.
std::string find_program(const std::string& word) {
  if (word.find('/') != std::string::npos) return runnable(word) ? word : std::string();
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "";
  size_t start = 0;
  while (start < dirs.size()) {
    const size_t colon = dirs.find(':', start);
    const std::string dir =
        dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty() && dir[0] == '/') {
      // Built by appending only: GCC 12 at -O3 reports a false overlap for
      // a string put in front of another here.
      std::string candidate(dir);
      if (candidate.back() != '/') candidate.push_back('/');
      candidate.append(word);
      if (runnable(candidate)) return candidate;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return std::string();
}

}  // namespace

int posix_services::run_command(const char* command) {
  // The words of the command, without a shell; a program that is not
  // found fails quietly.
  std::vector<std::string> words;
  std::string word;
  for (const char* p = command; *p; ++p) {
    if (*p == ' ' || *p == '\t') {
      if (!word.empty()) words.push_back(word), word.clear();
    } else {
      word += *p;
    }
  }
  if (!word.empty()) words.push_back(word);
  if (words.empty()) return -1;
  const std::string program = find_program(words[0]);
  if (program.empty()) return -1;
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid;
  std::fflush(stdout);
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

}  // namespace dos
