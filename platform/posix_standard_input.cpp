// The POSIX services' standard input: kept, at its first open, in a file
// without a name in TMPDIR, which every open of "-" then reads from its
// start.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/posix_dos.h"

namespace dos {

// Standard input is copied, at its first open, into a file of the
// temporary folder (TMPDIR, else /tmp; never the current folder, which may
// be read-only or another user's) that has no name: unnamed where the file
// system allows, else created exclusively and unlinked at once. Every open
// of "-" then reads that copy from its start, and can be positioned like
// any input file.
bool posix_services::open_standard_input(uint16_t& handle) {
  if (spool_fd_ < 0) {
    const char* dir = std::getenv("TMPDIR");
    const std::string folder = dir && *dir ? dir : "/tmp";
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
      std::string pattern = folder + "/.sortrun-stdin-XXXXXX";
      fd = ::mkostemp(pattern.data(), O_CLOEXEC);
      if (fd < 0) return failed(errno);
      ::unlink(pattern.c_str());
    }
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int error = errno;
        ::close(fd);
        return failed(error);
      }
      if (n == 0) break;
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(fd, buffer + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          const int error = w < 0 ? errno : ENOSPC;
          ::close(fd);
          return failed(error);
        }
        done += w;
      }
    }
    spool_fd_ = fd;
  }
  // A descriptor of its own (its own position) on the copy; where the
  // system has no /proc, a duplicate moved to the start.
  const std::string self = "/proc/self/fd/" + std::to_string(spool_fd_);
  int fd = ::open(self.c_str(), O_RDONLY);
  if (fd < 0) {
    fd = ::dup(spool_fd_);
    if (fd < 0) return failed(errno);
    ::lseek(fd, 0, SEEK_SET);
  }
  return keep(fd, false, handle);
}

}  // namespace dos
