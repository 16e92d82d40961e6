/*
 * Takes an exclusive flock on a descriptor of the folder, first without blocking and then, after a
 * note, by waiting for the other holder; keeping that descriptor in fd_ holds the lock until the
 * destructor closes it.
 */
#include "app/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace evaluation {

namespace {

// flock, again after a signal that interrupted it.
int lock(int fd, int operation) {
  int r;
  while ((r = ::flock(fd, operation)) != 0 && errno == EINTR) {
  }
  return r;
}

}  // namespace

folder_lock::folder_lock(const char* folder, std::FILE* diagnostics) {
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool locked = fd >= 0 && lock(fd, LOCK_EX | LOCK_NB) == 0;
  if (!locked && fd >= 0 && errno == EWOULDBLOCK) {
    std::fputs("evaluate: another evaluation is running in this folder; waiting\n", diagnostics);
    std::fflush(diagnostics);
    locked = lock(fd, LOCK_EX) == 0;
  }
  if (locked) {
    fd_ = fd;
    return;
  }
  // Saved before close, which may itself change errno and spoil the reason printed below.
  const int error = errno;
  if (fd >= 0) ::close(fd);
  std::fprintf(diagnostics,
               "evaluate: %s: the folder cannot be locked against another evaluation (%s); going on "
               "without\n",
               folder, std::strerror(error));
}

folder_lock::~folder_lock() {
  if (fd_ >= 0) ::close(fd_);  // gives the lock up
}

}  // namespace evaluation
