// The POSIX services' claims of work-file sets, and the scratch files a
// run registers for removal on an interrupt.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>

#include "platform/interrupt_cleanup.h"
#include "platform/posix_dos.h"
#include "platform/posix_paths.h"

#ifndef __linux__
#error "claims use Linux's flock(2); another system needs its own"
#endif

namespace dos {

// A claim is an exclusive flock(2) on a lock file in the claimed folder:
// the claim's name in upper case with ".LCK" behind it (SORTWORK.00.LCK).
// The file system keeps the lock, so it holds between processes that
// share the folder but not a network or process namespace, and on a
// network file system between machines; the kernel drops it when the
// holder closes the file or dies, however. Each open has a lock of its
// own, so threads of one process exclude each other too. The lock file is
// removed by the holder while it holds the lock (see close_file), so a
// finished run leaves nothing: a claimant therefore checks, once it has the
// lock, that the name still is the file it locked, and starts again when
// it is not. A lock file that a killed run left is simply locked anew.
// The folder itself is never locked (the evaluation locks it for itself).
// A folder that does not exist is claimed without a lock: no file of a
// run can be made there.
bool posix_services::claim(const char* name, bool wait, uint16_t& handle) {
  last_error_ = 0;
  std::string directory, base;
  split_name(name, directory, base);
  const std::string folder = directory.empty() ? "." : directory;
  struct stat sb;
  if (::stat(folder.c_str(), &sb) != 0 && errno == ENOENT) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    return fd >= 0 ? keep(fd, false, handle) : failed(errno);
  }
  std::string upper;
  for (const char c : base) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string path = join(directory, upper + ".LCK");
  // Known to the interrupt clean-up before the file can exist (see
  // scratch::track_lock); when the registry is full, an interrupt leaves
  // the lock file behind, which is harmless.
  uint16_t ticket = 0;
  scratch::track_lock(path.c_str(), ticket);
  const auto give_up = [&](int fd, int error) {
    scratch::lock_through(ticket, -1);
    ::close(fd);
    scratch::untrack(ticket);
    return failed(error);
  };
  for (;;) {
    // Read-only is enough for flock, and opens another user's lock file in
    // a shared folder; never through a link, never a pipe or a folder.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int error = errno;
      scratch::untrack(ticket);
      return failed(error);
    }
    scratch::lock_through(ticket, fd);
    struct stat held, named;
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) return give_up(fd, EEXIST);
    int r;
    while ((r = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB))) != 0 && errno == EINTR) {
    }
    if (r != 0) return give_up(fd, errno);
    if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      if (!keep(fd, false, handle)) {  // closed: the lock file stays, which is harmless
        scratch::lock_through(ticket, -1);
        scratch::untrack(ticket);
        return false;
      }
      open_file& f = *file_of(handle);
      f.lock = true;
      f.path = path;
      f.ticket = ticket;
      return true;
    }
    // The holder before removed it: try again on the new one.
    scratch::lock_through(ticket, -1);
    ::close(fd);
  }
}

bool posix_services::track_scratch(const char* name, uint16_t& ticket) {
  return scratch::track(resolve_name(name).c_str(), ticket);
}

void posix_services::untrack_scratch(uint16_t ticket) { scratch::untrack(ticket); }

}  // namespace dos
