#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dos {

namespace {

char g_program[64] = "program";

void say(const char* text) {
  for (size_t left = std::strlen(text); left > 0;) {
    const ssize_t n = ::write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

// At exit: whatever is still buffered is flushed; an error of this flush
// or of any write before it ends the program with 1.
void check_standard_output() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && std::ferror(stdout) == 0) return;
  std::fflush(stderr);
  say(g_program);
  say(": writing to standard output failed");
  if (!flushed && error != 0) {
    say(": ");
    say(std::strerror(error));
  }
  say("\n");
  ::_exit(1);
}

}  // namespace

void guard_standard_streams(const char* program) {
  std::strncpy(g_program, program, sizeof g_program - 1);
  g_program[sizeof g_program - 1] = '\0';
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor: this one, as those below it are open.
    const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
    if (null < 0 || ::fcntl(fd, F_GETFD) < 0) {
      say(g_program);
      say(": /dev/null cannot be opened for a closed standard descriptor\n");
      ::_exit(1);
    }
  }
  std::atexit(check_standard_output);
}

}  // namespace dos
