// The POSIX services' console: text out, and the keyboard flushed and
// read without echo for a prompt.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/posix_dos.h"

namespace dos {

void posix_services::console_write(const char* text, size_t length) {
  FILE* console = console_fd_ == 2 ? stderr : stdout;
  std::fwrite(text, 1, length, console);
  std::fflush(console);
}

void posix_services::keyboard_flush() {
  if (::isatty(STDIN_FILENO)) ::tcflush(STDIN_FILENO, TCIFLUSH);
}

void posix_services::read_key_no_echo() {
  char c;
  if (::isatty(STDIN_FILENO)) {
    termios saved;
    if (::tcgetattr(STDIN_FILENO, &saved) == 0) {
      termios raw = saved;
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
      while (::read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {
      }
      ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
      return;
    }
  }
  // Not a terminal: one byte; end of input counts as a key.
  while (::read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace dos
