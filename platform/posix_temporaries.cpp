// The POSIX services' temporaries: a file written beside the one it is
// to replace and put in its place only when complete, and the leftovers
// of killed runs removed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/interrupt_cleanup.h"
#include "platform/posix_dos.h"
#include "platform/posix_paths.h"

#ifndef __linux__
#error "temporaries use Linux's flock(2), O_TMPFILE and /proc; another system needs its own"
#endif

namespace dos {

namespace {

constexpr size_t kRandomLength = 12;
constexpr char kTemporaryTail[] = ".tmp";

// kRandomLength characters of 0-9, a-z from the system's random source:
// about 62 bits, so no other process can guess a temporary's name.
std::string random_part() {
  static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  uint8_t bytes[kRandomLength];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < sizeof bytes) {  // no random source: time and address, still not the process number alone
    uint64_t mix = static_cast<uint64_t>(std::time(nullptr)) ^ reinterpret_cast<uintptr_t>(&got) ^
                   (static_cast<uint64_t>(::getpid()) << 32);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>((mix = mix * 6364136223846793005ull + 1) >> 56);
  }
  std::string out;
  for (const uint8_t b : bytes) out += kAlphabet[b % 36];
  return out;
}

// The name of a temporary of `base`: "<base>.<random>.tmp".
std::string temporary_of(const std::string& base) { return base + "." + random_part() + kTemporaryTail; }

bool is_temporary_of(const std::string& entry, const std::string& base) {
  const size_t tail = sizeof kTemporaryTail - 1;
  if (entry.size() != base.size() + 1 + kRandomLength + tail) return false;
  if (entry.compare(0, base.size(), base) != 0 || entry[base.size()] != '.') return false;
  if (entry.compare(entry.size() - tail, tail, kTemporaryTail) != 0) return false;
  for (size_t i = base.size() + 1; i < base.size() + 1 + kRandomLength; ++i)
    if (!std::isdigit(static_cast<unsigned char>(entry[i])) &&
        !std::islower(static_cast<unsigned char>(entry[i])))
      return false;
  return true;
}

// Removes the temporaries of `base` in `folder` that killed runs left.
// Every temporary holds a lock (flock) on its file while its writer
// lives; one whose lock can be had has no writer any more. It is removed
// only when it is a regular file of the runner's own and its name still
// names the locked file.
void remove_stale_temporaries(const std::string& folder, const std::string& base) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  std::vector<std::string> found;
  while (const dirent* e = ::readdir(dir))
    if (is_temporary_of(e->d_name, base)) found.emplace_back(e->d_name);
  ::closedir(dir);
  for (const std::string& entry : found) {
    const std::string path = folder + entry;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        held.st_uid == ::geteuid() && ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
      ::unlink(path.c_str());
    ::close(fd);
  }
}

// Gives the new file the owner, group and permission bits of the file it
// replaces: owner and group where the runner may set them (EPERM is no
// failure: the file is then the runner's), before the permission bits,
// which a change of owner may clear.
void carry_attributes(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  ::fchmod(fd, old.st_mode & 0777);
}

}  // namespace

bool posix_services::temporary_name(const char* name, char* temporary, size_t size) {
  if (size == 0) return false;
  temporary[0] = '\0';
  const std::string target = final_path(name);
  struct stat sb;
  if (::stat(target.c_str(), &sb) == 0 && !S_ISREG(sb.st_mode)) return true;  // written in place
  std::string folder, base;
  split_path(target, folder, base);
  if (base.empty()) return false;
  // Not the form of create_temporary's names ("." instead of "~" before
  // the random part), so that no run takes it for a stale temporary.
  const std::string name_text = folder + base + "~" + random_part() + kTemporaryTail;
  if (name_text.size() >= size) return false;
  std::memcpy(temporary, name_text.c_str(), name_text.size() + 1);
  return true;
}

bool posix_services::replace(const char* from, const char* to) {
  const std::string source = resolve_name(from);
  const std::string target = final_path(to);
  struct stat sb;
  if (::lstat(source.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) return false;
  if (::stat(target.c_str(), &sb) == 0) {
    if (!S_ISREG(sb.st_mode)) return false;
    const int fd = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      carry_attributes(fd, sb);  // best effort: the bytes matter more
      ::close(fd);
    }
  }
  return ::rename(source.c_str(), target.c_str()) == 0;
}

// A temporary is made in the folder of the file it is to replace (a
// rename works only within one file system). Where the file system has
// unnamed files (O_TMPFILE), it has no name until its commit links it
// under a random name and renames that over the target, so a killed run
// leaves nothing at all; elsewhere it has the random name from the start.
// Either way the descriptor holds a lock (flock) for its life, which tells
// a later run that a name of this form is still being written.
bool posix_services::create_temporary(const char* name, uint16_t& handle) {
  last_error_ = 0;
  const std::string target = final_path(name);
  std::string folder, base;
  split_path(target, folder, base);
  if (base.empty()) return failed(EISDIR);
  struct stat sb;
  if (::stat(target.c_str(), &sb) == 0 && !S_ISREG(sb.st_mode)) return failed(ESPIPE);  // written in place
  remove_stale_temporaries(folder, base);
  const std::string where = folder.empty() ? "." : folder;
  int fd = unnamed_temporaries_ ? ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666) : -1;
  std::string path;
  uint16_t ticket = 0;
  if (fd < 0) {
    if (unnamed_temporaries_ && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      return failed(errno);  // the folder refuses files (EACCES, ENOENT, ...)
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
      path = folder + temporary_of(base);
      if (!scratch::track(path.c_str(), ticket)) return failed(ENAMETOOLONG);
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0) {
        const int error = errno;
        scratch::untrack(ticket);
        if (error != EEXIST) return failed(error);
      }
    }
    if (fd < 0) return failed(EEXIST);
  }
  ::flock(fd, LOCK_EX | LOCK_NB);  // a new file: nobody else has it
  if (!keep(fd, false, handle)) {
    if (!path.empty()) {
      ::unlink(path.c_str());
      scratch::untrack(ticket);
    }
    return false;
  }
  open_file& f = *file_of(handle);
  f.temporary = true;
  f.target = target;
  f.path = path;
  f.ticket = ticket;
  return true;
}

bool posix_services::name_temporary(open_file& f) {
  std::string folder, base;
  split_path(f.target, folder, base);
  const std::string self = "/proc/self/fd/" + std::to_string(f.fd);
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string path = folder + temporary_of(base);
    uint16_t ticket = 0;
    if (!scratch::track(path.c_str(), ticket)) return failed(ENAMETOOLONG);
    int r = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
    if (r != 0 && errno == ENOENT) r = ::linkat(f.fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);  // no /proc
    if (r == 0) {
      f.path = path;
      f.ticket = ticket;
      return true;
    }
    const int error = errno;
    scratch::untrack(ticket);
    if (error != EEXIST) return failed(error);
  }
  return failed(EEXIST);
}

bool posix_services::commit_temporary(uint16_t handle, bool& closed) {
  last_error_ = 0;
  closed = true;
  open_file* f = file_of(handle);
  if (!f || !f->temporary) return failed(EBADF);
  struct stat old;
  const bool replacing = ::stat(f->target.c_str(), &old) == 0;
  bool ok = !(replacing && !S_ISREG(old.st_mode)) || failed(EEXIST);
  if (ok && replacing) carry_attributes(f->fd, old);
  if (ok && f->path.empty()) ok = name_temporary(*f);
  if (!ok) {
    const int error = last_error_;
    close_file(*f);  // dropped: the target stays as it was
    return failed(error);
  }
  // Closed first: a close that reports a late write error leaves the
  // target as it was.
  const std::string path = f->path;
  const std::string target = f->target;
  const uint16_t ticket = f->ticket;
  f->path.clear();
  f->temporary = false;
  const int error = close_file(*f);
  if (error != 0) {
    closed = false;
    ::unlink(path.c_str());
    scratch::untrack(ticket);
    return failed(error);
  }
  const bool renamed = ::rename(path.c_str(), target.c_str()) == 0 || failed(errno);
  if (!renamed) ::unlink(path.c_str());
  scratch::untrack(ticket);
  return renamed;
}

}  // namespace dos
