// The POSIX services' temporaries: a file written beside the one it is
// to replace and put in its place only when complete, and the leftovers
// of killed runs removed.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// A temporary's name lies in a folder of its own, ".sortrun-<random>.d",
// that only the runner may enter.
constexpr char kFolderTail[] = ".d";

std::string private_folder_entry() { return kTemporaryHead + random_part() + kFolderTail; }

bool random_at(const std::string& entry, size_t from) {
  for (size_t i = from; i < from + kRandomLength; ++i)
    if (!std::isdigit(static_cast<unsigned char>(entry[i])) &&
        !std::islower(static_cast<unsigned char>(entry[i])))
      return false;
  return true;
}

bool is_private_folder(const std::string& entry) {
  const size_t head = sizeof kTemporaryHead - 1;
  const size_t tail = sizeof kFolderTail - 1;
  return entry.size() == head + kRandomLength + tail && entry.compare(0, head, kTemporaryHead) == 0 &&
         entry.compare(head + kRandomLength, tail, kFolderTail) == 0 && random_at(entry, head);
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

// The entries of the folder open as `folder` that `wanted` takes.
template <typename Wanted>
std::vector<std::string> entries_of(int folder, Wanted wanted) {
  std::vector<std::string> found;
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return found;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return found;
  }
  while (const dirent* e = ::readdir(dir))
    if (wanted(std::string(e->d_name))) found.emplace_back(e->d_name);
  ::closedir(dir);
  return found;
}

bool same_entry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the temporary `entry` of `folder` when its writer is gone: a
// temporary holds a lock (flock) on its file for as long as its writer
// lives, up to and through its rename, so one whose lock can be had has
// no writer any more. Only a regular file of the runner's own whose name
// still names the locked file.
void remove_stale_file(int folder, const std::string& entry) {
  const int fd = ::openat(folder, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat held, named;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
      held.st_uid == ::geteuid() && ::fstatat(folder, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      same_entry(named, held))
    ::unlinkat(folder, entry.c_str(), 0);
  ::close(fd);
}

// Removes a private folder that a killed run left: a folder of the
// runner's own without access for others whose lock can be had (its
// writer holds one for as long as the folder lives), with the stale
// temporaries in it; the folder goes once it is empty.
void remove_stale_private_folder(int folder, const std::string& entry) {
  const int own =
      ::openat(folder, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (own < 0) return;
  struct stat held, named;
  if (::fstat(own, &held) == 0 && S_ISDIR(held.st_mode) && held.st_uid == ::geteuid() &&
      (held.st_mode & 077) == 0 && ::flock(own, LOCK_EX | LOCK_NB) == 0) {
    for (const std::string& inner : entries_of(own, [](const std::string& e) { return is_temporary(e, ""); }))
      remove_stale_file(own, inner);
    if (::fstatat(folder, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_entry(named, held))
      ::unlinkat(folder, entry.c_str(), AT_REMOVEDIR);  // fails while anything else is in it
  }
  ::close(own);
}

// Removes what killed runs left in the folder (`folder` is open on it):
// every temporary of the runner's own, whoever's output it was to become,
// and the private folders they lie in. Temporaries of earlier versions
// lay in the folder itself, under ".sortrun-<random>.tmp" or, for this
// output only, "<base>.<random>.tmp".
void remove_stale_temporaries(int folder, const std::string& base) {
  for (const std::string& entry : entries_of(
           folder, [&](const std::string& e) { return is_private_folder(e) || is_temporary(e, base); })) {
    if (is_private_folder(entry)) remove_stale_private_folder(folder, entry);
    else remove_stale_file(folder, entry);
  }
}

// Makes the private folder for a temporary's name in `folder`: a new
// folder of a random name and mode 0700, opened without following a link
// and then checked to be a folder of the runner's own without access for
// others (a neighbour may have swapped the name in between), and locked
// for as long as it lives, so that later runs leave it alone. A folder
// that fails a check is left to whoever put it there, and another name
// is tried. Returns 0 or the errno.
int make_private_folder(int folder, private_folder& own) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string name = private_folder_entry();
    uint16_t ticket = 0;
    if (!scratch::track_folder_at(folder, name.c_str(), ticket)) return ENAMETOOLONG;
    if (::mkdirat(folder, name.c_str(), 0700) != 0) {
      const int error = errno;
      scratch::untrack(ticket);
      if (error == EEXIST) continue;
      return error;
    }
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat sb;
    bool ours = fd >= 0 && ::fstat(fd, &sb) == 0 && S_ISDIR(sb.st_mode) && sb.st_uid == ::geteuid() &&
                (sb.st_mode & 077) == 0;
    // Locked, then looked at once more: a later run may have taken it for
    // a killed run's leftover just before, and removed it. A file system
    // without locks on folders (ENOLCK, EBADF) keeps it unlocked.
    if (ours && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) ours = false;
    if (ours) ours = ::fstat(fd, &sb) == 0 && sb.st_nlink > 0;
    if (ours) {
      own.fd = fd;
      own.name = name;
      own.ticket = ticket;
      return 0;
    }
    scratch::untrack(ticket);
    if (fd >= 0) ::close(fd);
  }
  return EEXIST;
}

// Removes a private folder (empty by now) and lets go of it. By name in
// the shared folder, so only while that name still is the folder.
void remove_private_folder(int folder, private_folder& own) {
  if (own.fd < 0) return;
  struct stat held, named;
  if (::fstat(own.fd, &held) == 0 && ::fstatat(folder, own.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      same_entry(named, held))
    ::unlinkat(folder, own.name.c_str(), AT_REMOVEDIR);
  scratch::untrack(own.ticket);
  ::close(own.fd);  // the lock goes last
  own = private_folder{};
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
  if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // neither: the file keeps the runner's group too
  }
  ::fchmod(fd, old.st_mode & 0777);
}

#ifdef SORTRUN_TEST_HOOKS
// Test builds only: the process stops when its temporary has its name
// and is about to be renamed over the target, so that a test can swap
// names around it or kill it there.
void stop_before_rename() {
  if (std::getenv("SORTRUN_TEST_STOP_BEFORE_RENAME")) ::raise(SIGSTOP);
}
#else
void stop_before_rename() {}
#endif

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
  // A commit like commit_temporary's: no signal cuts it in two.
  scratch::begin_commit();
  const bool in_place = ::rename(source.c_str(), target.c_str()) == 0;
  scratch::end_commit(in_place);
  return in_place;
}

// A temporary is made in the folder of the file it is to replace (a
// rename works only within one file system), and every step by name goes
// through a descriptor of that folder, so that neither the length of its
// path nor a folder swapped meanwhile matters. Where the file system has
// unnamed files (O_TMPFILE), it has no name until its commit: linked
// straight under the target's name when there is no file yet (the link
// fails rather than replace or follow what came there meanwhile), else
// linked into a private folder made then beside the target and renamed
// from there over it, so that only a run killed between those two steps
// leaves a temporary; elsewhere it lies in such a folder from the start.
// That folder (mode 0700, used only through its descriptor) is what keeps
// a neighbour who may write the target's folder from swapping the
// temporary's name for a link of theirs, which the rename would then put
// in the target's place. A lock (flock) on the temporary is held from its
// creation through its rename, and one on its private folder while that
// lives, which tells any later run that they are still in use; the later
// runs remove those that are not.
bool posix_services::create_temporary(const char* name, uint16_t& handle) {
  last_error_ = 0;
  const std::string target = final_path(name);
  std::string where, base;
  split_path(target, where, base);
  if (base.empty()) return failed(EISDIR);
  // Not a regular file: written in place. The kernel's own links (as
  // /dev/stdout to a pipe) are followed by stat alone.
  struct stat sb;
  if ((::stat(target.c_str(), &sb) == 0 || ::stat(resolve_name(name).c_str(), &sb) == 0) &&
      !S_ISREG(sb.st_mode))
    return failed(ESPIPE);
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
  private_folder own;
  const auto drop_own = [&](int error) {
    if (!entry.empty()) {
      ::unlinkat(own.fd, entry.c_str(), 0);
      scratch::untrack(ticket);
    }
    remove_private_folder(folder, own);
    return give_up(error);
  };
  if (fd < 0) {
    if (unnamed_temporaries_ && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      return give_up(errno);  // the folder refuses files (EACCES, ENOENT, ...)
    if (const int error = make_private_folder(folder, own)) return give_up(error);
    const std::string inner = temporary_entry();
    if (!scratch::track_at(own.fd, inner.c_str(), ticket)) return drop_own(ENAMETOOLONG);
    fd = ::openat(own.fd, inner.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int error = errno;
      scratch::untrack(ticket);
      return drop_own(error);
    }
    entry = inner;
  }
  ::flock(fd, LOCK_EX | LOCK_NB);  // a new file: nobody else has it
  if (!keep(fd, false, handle)) return drop_own(last_error_);
  open_file& f = *file_of(handle);
  f.temporary = true;
  f.target = target;
  f.base = base;
  f.folder = folder;
  f.own = own;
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
  if (f.own.fd < 0) {
    if (const int error = make_private_folder(f.folder, f.own)) return failed(error);
  }
  const std::string entry = temporary_entry();
  uint16_t ticket = 0;
  if (!scratch::track_at(f.own.fd, entry.c_str(), ticket)) return failed(ENAMETOOLONG);
  const int error = link_unnamed(hold, f.own.fd, entry.c_str());
  if (error != 0) {
    scratch::untrack(ticket);
    return failed(error);
  }
  f.path = entry;
  f.ticket = ticket;
  return true;
}

void posix_services::drop_temporary_names(open_file& f) {
  if (!f.path.empty()) {
    ::unlinkat(f.own.fd, f.path.c_str(), 0);  // none left after the rename: the folder is private
    scratch::untrack(f.ticket);
    f.path.clear();
  }
  remove_private_folder(f.folder, f.own);
}

// The commit proper, with the signals held (see interrupt_cleanup.h): an
// unnamed temporary with no target file yet is linked under the target's
// name at once; otherwise the temporary's name in its private folder is
// renamed over it.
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
    stop_before_rename();
    done = ::renameat(f.own.fd, f.path.c_str(), f.folder, f.base.c_str()) == 0;
    if (!done) failed(errno);
  }
  drop_temporary_names(f);
  scratch::end_commit(done);
  return done;
}

bool posix_services::commit_temporary(uint16_t handle, bool& closed) {
  last_error_ = 0;
  closed = true;
  open_file* f = file_of(handle);
  if (!f || !f->temporary) return failed(EBADF);
  // The target's name was reached through every link when the temporary
  // was made; a link there now was swapped in since, and is replaced
  // without lending its file's owner or permissions.
  struct stat old;
  const bool replacing = ::fstatat(f->folder, f->base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  const bool swapped_link = replacing && S_ISLNK(old.st_mode);
  bool ok = !(replacing && !swapped_link && !S_ISREG(old.st_mode)) || failed(EEXIST);
  if (ok && replacing && !swapped_link) carry_attributes(f->fd, old);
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
  f->own = private_folder{};
  const int error = close_file(*f);
  bool in_place = false;
  if (error != 0) {
    closed = false;
    failed(error);
    drop_temporary_names(named);
  } else {
    scratch::begin_commit();
    in_place = put_in_place(named, hold, replacing);
  }
  ::close(hold);
  ::close(named.folder);
  return in_place;
}

}  // namespace dos
