// The POSIX services' temporaries: a file written beside the one it is
// to replace and put in its place only when complete, and the leftovers
// of killed runs removed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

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

// Temporaries are named ".sortrun-<random>.tmp" whatever the file they
// replace, so that the name is short enough beside any name the file
// system takes, and so that every run in a folder knows the leftovers of
// killed runs there. Earlier versions named them "<base>.<random>.tmp";
// such leftovers of the same target are still recognised.
constexpr char kTemporaryHead[] = ".sortrun-";

std::string temporary_entry() { return kTemporaryHead + random_part() + kTemporaryTail; }

bool random_at(const std::string& entry, size_t from) {
  for (size_t i = from; i < from + kRandomLength; ++i)
    if (!std::isdigit(static_cast<unsigned char>(entry[i])) &&
        !std::islower(static_cast<unsigned char>(entry[i])))
      return false;
  return true;
}

bool is_temporary(const std::string& entry, const std::string& base) {
  const size_t tail = sizeof kTemporaryTail - 1;
  const size_t head = sizeof kTemporaryHead - 1;
  if (entry.size() < kRandomLength + tail || entry.compare(entry.size() - tail, tail, kTemporaryTail) != 0)
    return false;
  if (entry.size() == head + kRandomLength + tail && entry.compare(0, head, kTemporaryHead) == 0)
    return random_at(entry, head);
  return entry.size() == base.size() + 1 + kRandomLength + tail && entry.compare(0, base.size(), base) == 0 &&
         entry[base.size()] == '.' && random_at(entry, base.size() + 1);
}

// Removes the temporaries that killed runs left in the folder (`folder`
// is open on it): every one of the runner's own, whoever's output it was
// to become. A temporary holds a lock (flock) on its file for as long as
// its writer lives, up to and through its rename; one whose lock can be
// had has no writer any more. It is removed only when it is a regular
// file of the runner's own and its name still names the locked file.
void remove_stale_temporaries(int folder, const std::string& base) {
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return;
  }
  std::vector<std::string> found;
  while (const dirent* e = ::readdir(dir))
    if (is_temporary(e->d_name, base)) found.emplace_back(e->d_name);
  ::closedir(dir);
  for (const std::string& entry : found) {
    const int fd = ::openat(folder, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        held.st_uid == ::geteuid() && ::fstatat(folder, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino)
      ::unlinkat(folder, entry.c_str(), 0);
    ::close(fd);
  }
}

// Links the unnamed file open as `fd` under `entry` of `folder`; fails
// with EEXIST when the name is taken.
int link_unnamed(int fd, int folder, const char* entry) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), folder, entry, AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return errno;
  // No /proc: the descriptor itself, where the runner may do that.
  return ::linkat(fd, "", folder, entry, AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// The most bytes one name may have in the folder (open as `folder`), 0
// when the system does not tell.
size_t longest_name_in(int folder) {
  const long longest = ::fpathconf(folder, _PC_NAME_MAX);
  return longest > 0 ? static_cast<size_t>(longest) : 0;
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
// rename works only within one file system), and every step by name goes
// through a descriptor of that folder, so that neither the length of its
// path nor a folder swapped meanwhile matters. Where the file system has
// unnamed files (O_TMPFILE), it has no name until its commit: linked
// straight under the target's name when there is no file yet, else under
// a random name that is then renamed over the target, so that only a run
// killed between those two steps leaves a temporary; elsewhere it has the
// random name from the start. Either way a lock (flock) on it is held
// from its creation through its rename, which tells any later run that it
// is still being written; the later runs remove those that are not.
bool posix_services::create_temporary(const char* name, uint16_t& handle) {
  last_error_ = 0;
  const std::string target = final_path(name);
  std::string where, base;
  split_path(target, where, base);
  if (base.empty()) return failed(EISDIR);
  struct stat sb;
  if (::stat(target.c_str(), &sb) == 0 && !S_ISREG(sb.st_mode)) return failed(ESPIPE);  // written in place
  const int folder = ::open(where.empty() ? "." : where.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return failed(errno);
  const auto give_up = [&](int error) {
    ::close(folder);
    return failed(error);
  };
  // A name the file system cannot take is refused now, not after the run.
  const size_t longest = longest_name_in(folder);
  if (longest != 0 && base.size() > longest) return give_up(ENAMETOOLONG);
  remove_stale_temporaries(folder, base);
  int fd = unnamed_temporaries_ ? ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666) : -1;
  std::string entry;
  uint16_t ticket = 0;
  if (fd < 0) {
    if (unnamed_temporaries_ && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      return give_up(errno);  // the folder refuses files (EACCES, ENOENT, ...)
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
      entry = temporary_entry();
      if (!scratch::track_at(folder, entry.c_str(), ticket)) return give_up(ENAMETOOLONG);
      fd = ::openat(folder, entry.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0) {
        const int error = errno;
        scratch::untrack(ticket);
        if (error != EEXIST) return give_up(error);
      }
    }
    if (fd < 0) return give_up(EEXIST);
  }
  ::flock(fd, LOCK_EX | LOCK_NB);  // a new file: nobody else has it
  if (!keep(fd, false, handle)) {
    if (!entry.empty()) {
      ::unlinkat(folder, entry.c_str(), 0);
      scratch::untrack(ticket);
    }
    return give_up(last_error_);
  }
  open_file& f = *file_of(handle);
  f.temporary = true;
  f.target = target;
  f.base = base;
  f.folder = folder;
  f.path = entry;
  f.ticket = ticket;
  return true;
}

bool posix_services::name_fits(const char* name) {
  last_error_ = 0;
  std::string where, base;
  split_path(final_path(name), where, base);
  const int folder = ::open(where.empty() ? "." : where.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return true;  // creating it tells the reason
  const size_t longest = longest_name_in(folder);
  ::close(folder);
  return longest == 0 || base.size() <= longest || failed(ENAMETOOLONG);
}

bool posix_services::name_temporary(open_file& f, int hold) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string entry = temporary_entry();
    uint16_t ticket = 0;
    if (!scratch::track_at(f.folder, entry.c_str(), ticket)) return failed(ENAMETOOLONG);
    const int error = link_unnamed(hold, f.folder, entry.c_str());
    if (error == 0) {
      f.path = entry;
      f.ticket = ticket;
      return true;
    }
    scratch::untrack(ticket);
    if (error != EEXIST) return failed(error);
  }
  return failed(EEXIST);
}

// The commit proper, with the signals held (see interrupt_cleanup.h): an
// unnamed temporary with no target file yet is linked under the target's
// name at once; otherwise the temporary's name is renamed over it.
bool posix_services::put_in_place(open_file& f, int hold, bool replacing) {
  bool done = false;
  bool ok = true;
  if (f.path.empty() && !replacing) {
    const int error = link_unnamed(hold, f.folder, f.base.c_str());
    done = error == 0;
    if (!done && error != EEXIST) ok = failed(error);  // EEXIST: a file came meanwhile, which is replaced
  }
  if (ok && !done && f.path.empty()) ok = name_temporary(f, hold);
  if (ok && !done) {
    done = ::renameat(f.folder, f.path.c_str(), f.folder, f.base.c_str()) == 0;
    if (!done) {
      failed(errno);
      ::unlinkat(f.folder, f.path.c_str(), 0);
    }
  }
  if (!f.path.empty()) scratch::untrack(f.ticket);
  scratch::end_commit(done);
  return done;
}

bool posix_services::commit_temporary(uint16_t handle, bool& closed) {
  last_error_ = 0;
  closed = true;
  open_file* f = file_of(handle);
  if (!f || !f->temporary) return failed(EBADF);
  struct stat old;
  const bool replacing = ::fstatat(f->folder, f->base.c_str(), &old, 0) == 0;
  bool ok = !(replacing && !S_ISREG(old.st_mode)) || failed(EEXIST);
  if (ok && replacing) carry_attributes(f->fd, old);
  // A second descriptor keeps the file and its lock past the close below.
  const int hold = ok ? ::fcntl(f->fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (ok && hold < 0) ok = failed(errno);
  if (!ok) {
    const int error = last_error_;
    close_file(*f);  // dropped: the target stays as it was
    return failed(error);
  }
  // Closed first: a close that reports a late write error leaves the
  // target as it was. The name, the folder and the scratch entry are the
  // commit's from here.
  open_file named = *f;
  f->temporary = false;
  f->path.clear();
  f->folder = -1;
  const int error = close_file(*f);
  bool in_place = false;
  if (error != 0) {
    closed = false;
    failed(error);
    if (!named.path.empty()) {
      ::unlinkat(named.folder, named.path.c_str(), 0);
      scratch::untrack(named.ticket);
    }
  } else {
    scratch::begin_commit();
    in_place = put_in_place(named, hold, replacing);
  }
  ::close(hold);
  ::close(named.folder);
  return in_place;
}

}  // namespace dos
