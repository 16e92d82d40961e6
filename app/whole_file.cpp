/*
 * Runs the writer on a path the services supply, then moves the result over the target or deletes
 * it, keeping the scratch entry from before the file is created until that is settled.
 */
#include "app/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace evaluation {

bool write_whole_file(dos::services& services, const std::string& target,
                      const std::function<bool(const std::string& path)>& write) {
  std::vector<char> temporary(4096);
  if (!services.temporary_name(target.c_str(), temporary.data(), temporary.size())) return false;
  const std::string path = temporary.data();
  if (path.empty()) {
    // Not a regular file: written in place, unless it is a folder.
    struct stat sb;
    if (::stat(target.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode)) return false;
    return write(target);
  }

  uint16_t ticket = 0;
  if (!services.track_scratch(path.c_str(), ticket)) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  bool done = fd >= 0 && ::close(fd) == 0;
  done = done && write(path) && services.replace(path.c_str(), target.c_str());
  // A failed open may mean the name belongs to another file, so only a file created here is
  // deleted.
  if (!done && fd >= 0) ::unlink(path.c_str());
  services.untrack_scratch(ticket);
  return done;
}

}  // namespace evaluation
