#include "platform/posix_dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>

#include "platform/interrupt_cleanup.h"
#include "platform/usable_cpus.h"

extern char** environ;

namespace dos {
namespace {

constexpr uint16_t kFirstHandle = 5;

bool equal_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Splits a DOS name into the directory it lies in and its last component.
void split_name(const char* name, std::string& directory, std::string& base) {
  std::string n = name;
  directory.clear();
  if (n.size() >= 2 && n[1] == ':' && std::isalpha(static_cast<unsigned char>(n[0]))) {
    char var[] = "SORTRUN_DRIVE_X";
    var[sizeof var - 2] = static_cast<char>(std::toupper(static_cast<unsigned char>(n[0])));
    const char* dir = std::getenv(var);
    if (dir && *dir) directory = dir;
    n = n.substr(2);
  }
  const size_t slash = n.rfind('/');
  if (slash != std::string::npos) {
    std::string sub = n.substr(0, slash + 1);
    if (!directory.empty() && sub[0] != '/') directory += "/" + sub;
    else if (directory.empty() || sub[0] == '/') directory = sub;
    base = n.substr(slash + 1);
  } else {
    base = n;
  }
}

std::string join(const std::string& directory, const std::string& base) {
  if (directory.empty()) return base;
  if (directory.back() == '/') return directory + base;
  return directory + "/" + base;
}

}  // namespace

std::string resolve_name(const char* name) {
  std::string directory, base;
  split_name(name, directory, base);
  const std::string exact = join(directory, base);
  struct stat sb;
  if (base.empty() || ::lstat(exact.c_str(), &sb) == 0) return exact;
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return exact;
  std::string found;
  while (const dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    if (equal_ignoring_case(entry, base) && (found.empty() || entry < found)) found = entry;
  }
  ::closedir(dir);
  return found.empty() ? exact : join(directory, found);
}

posix_services::posix_services() {
  std::string error;
  if (!free_paragraphs_setting(free_paragraphs_, error)) free_paragraphs_ = kDefaultFreeParagraphs;
}

posix_services::posix_services(uint16_t free_paragraphs) : free_paragraphs_(free_paragraphs) {}

posix_services::~posix_services() {
  for (open_file& f : files_)
    if (f.fd >= 0) close_file(f);
  if (spool_fd_ >= 0) ::close(spool_fd_);
}

bool posix_services::failed(int error) {
  last_error_ = error;
  return false;
}

posix_services::open_file* posix_services::file_of(uint16_t handle) {
  if (handle < kFirstHandle) return nullptr;
  const size_t i = handle - kFirstHandle;
  return i < files_.size() && files_[i].fd >= 0 ? &files_[i] : nullptr;
}

bool posix_services::keep(int fd, bool stream, uint16_t& handle) {
  size_t i = 0;
  while (i < files_.size() && files_[i].fd >= 0) ++i;
  if (i + kFirstHandle > 0xFFFF) {
    ::close(fd);
    return failed(EMFILE);
  }
  if (i == files_.size()) files_.emplace_back();
  files_[i] = open_file{};
  files_[i].fd = fd;
  files_[i].stream = stream;
  handle = static_cast<uint16_t>(i + kFirstHandle);
  return true;
}

bool posix_services::is_stream_name(const char* name) const {
  return dash_is_standard_stream_ && name[0] == '-' && name[1] == '\0';
}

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

bool posix_services::create(const char* name, uint16_t& handle) {
  last_error_ = 0;
  if (is_stream_name(name)) {
    const int fd = ::dup(STDOUT_FILENO);
    if (fd < 0) return failed(errno);
    return keep(fd, true, handle);
  }
  const std::string path = resolve_name(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return failed(errno);
  return keep(fd, false, handle);
}

bool posix_services::create_new(const char* name, uint16_t& handle) {
  last_error_ = 0;
  // An entry of the name in another letter case is the same DOS name.
  const std::string path = resolve_name(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return failed(errno);
  return keep(fd, false, handle);
}

services::name_use posix_services::examine(const char* name) {
  struct stat sb;
  // Nothing there, or a folder that cannot be looked into: creating the
  // name then tells the system's reason.
  if (::lstat(resolve_name(name).c_str(), &sb) != 0) return name_use::free;
  return S_ISREG(sb.st_mode) && sb.st_uid == ::geteuid() ? name_use::own_file : name_use::other;
}

bool posix_services::open(const char* name, open_mode mode, uint16_t& handle) {
  last_error_ = 0;
  if (is_stream_name(name)) {
    if (mode != open_mode::read_only) return failed(EBADF);
    return open_standard_input(handle);
  }
  const std::string path = resolve_name(name);
  int flags = O_RDONLY;
  if (mode == open_mode::write_only) flags = O_WRONLY;
  if (mode == open_mode::read_write) flags = O_RDWR;
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return failed(errno);
  struct stat sb;
  if (::fstat(fd, &sb) != 0 || S_ISDIR(sb.st_mode)) {
    ::close(fd);
    return failed(EISDIR);
  }
  return keep(fd, false, handle);
}

bool posix_services::read_fully(uint16_t handle, std::optional<uint64_t> position, void* buffer, size_t count,
                                size_t& got) {
  last_error_ = 0;
  got = 0;
  const open_file* f = file_of(handle);
  if (!f || f->stream) return failed(EBADF);
  auto* p = static_cast<uint8_t*>(buffer);
  while (got < count) {
    const ssize_t n = position ? ::pread(f->fd, p + got, count - got, static_cast<off_t>(*position + got))
                               : ::read(f->fd, p + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return true;
}

bool posix_services::read(uint16_t handle, void* buffer, uint16_t count, uint16_t& got) {
  size_t n = 0;
  const bool ok = read_fully(handle, std::nullopt, buffer, count, n);
  got = static_cast<uint16_t>(n);
  return ok;
}

bool posix_services::write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& written) {
  size_t all = 0;
  const bool ok = write_large(handle, buffer, count, all);
  written = static_cast<uint16_t>(all);
  return ok;
}

bool posix_services::seek(uint16_t handle, seek_from from, int32_t offset, uint32_t& position) {
  last_error_ = 0;
  const open_file* f = file_of(handle);
  if (!f) return failed(EBADF);
  if (f->stream) {
    // A stream cannot be moved; it tells how far it has been written.
    if (from != seek_from::current || offset != 0) return failed(ESPIPE);
    position = f->stream_position;
    return true;
  }
  const int whence = from == seek_from::start ? SEEK_SET : from == seek_from::current ? SEEK_CUR : SEEK_END;
  const off_t r = ::lseek(f->fd, offset, whence);
  if (r < 0) return failed(errno);
  if (r > static_cast<off_t>(0xFFFFFFFFu)) return failed(EFBIG);
  position = static_cast<uint32_t>(r);
  return true;
}

int posix_services::close_file(open_file& f) {
  const int fd = std::exchange(f.fd, -1);
  if (f.lock) {
    // Unlinked while the lock is held, and only while the name still is
    // the locked file: a run that opened it meanwhile sees it gone when it
    // has the lock, and tries again (see claim()). The scratch entry goes
    // after the unlink and before the close, so that an interrupt in
    // between still finds the file's lock held through fd.
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::lstat(f.path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      ::unlink(f.path.c_str());
    scratch::lock_through(f.ticket, -1);
    scratch::untrack(f.ticket);
  }
  if (f.temporary && !f.path.empty()) {
    ::unlink(f.path.c_str());  // a temporary closed before its commit is dropped
    scratch::untrack(f.ticket);
  }
  const int r = ::close(fd) == 0 ? 0 : errno;
  f = open_file{};
  return r;
}

bool posix_services::close(uint16_t handle) {
  last_error_ = 0;
  open_file* f = file_of(handle);
  if (!f) return failed(EBADF);
  const int error = close_file(*f);
  return error == 0 || failed(error);
}

bool posix_services::remove(const char* name) {
  last_error_ = 0;
  const std::string path = resolve_name(name);
  return ::unlink(path.c_str()) == 0 || failed(errno);
}

bool posix_services::rename(const char* from, const char* to) {
  last_error_ = 0;
  const std::string source = resolve_name(from);
  struct stat sb;
  if (::lstat(source.c_str(), &sb) != 0) return failed(errno);
  // DOS refuses to rename onto an existing name.
  const std::string target = resolve_name(to);
  if (::lstat(target.c_str(), &sb) == 0) return failed(EEXIST);
  return ::rename(source.c_str(), target.c_str()) == 0 || failed(errno);
}

bool posix_services::read_at(uint16_t handle, uint32_t position, void* buffer, uint16_t count,
                             uint16_t& got) {
  size_t n = 0;
  const bool ok = read_fully(handle, position, buffer, count, n);
  got = static_cast<uint16_t>(n);
  return ok;
}

bool posix_services::read_large_at(uint16_t handle, uint64_t position, void* buffer, size_t count,
                                   size_t& got) {
  return read_fully(handle, position, buffer, count, got);
}

bool posix_services::write_large(uint16_t handle, const void* buffer, size_t count, size_t& written) {
  last_error_ = 0;
  written = 0;
  open_file* f = file_of(handle);
  if (!f) return failed(EBADF);
  const auto* p = static_cast<const uint8_t*>(buffer);
  bool ok = true;
  while (written < count) {
    const ssize_t n = ::write(f->fd, p + written, count - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      last_error_ = errno;
      ok = errno == ENOSPC;  // a full disk shows as a short write
      break;
    }
    if (n == 0) break;
    written += static_cast<size_t>(n);
  }
  if (f->stream) f->stream_position = static_cast<uint32_t>(f->stream_position + written);
  return ok;
}

std::string final_path(const char* name) {
  std::string path = resolve_name(name);
  for (int depth = 0; depth < 40; ++depth) {  // as many links as the system follows
    struct stat sb;
    if (::lstat(path.c_str(), &sb) != 0 || !S_ISLNK(sb.st_mode)) return path;
    char target[kPathSize];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) return path;
    const std::string link(target, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    path = link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
  }
  return path;
}

namespace {

// A host path cut into its folder (with the slash, or empty) and its name.
void split_path(const std::string& path, std::string& folder, std::string& base) {
  const size_t slash = path.rfind('/');
  folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  base = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void posix_services::identify(const char* name, file_identity& identity) {
  identity = file_identity{};
  const std::string path = final_path(name);
  struct stat sb;
  if (::stat(path.c_str(), &sb) == 0) {
    identity.exists = true;
    identity.device = sb.st_dev;
    identity.inode = sb.st_ino;
    return;
  }
  std::string folder, base;
  split_path(path, folder, base);
  for (const char c : base) identity.name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string f = folder.empty() ? "." : folder;
  if (::stat(f.c_str(), &sb) == 0) {
    identity.device = sb.st_dev;
    identity.inode = sb.st_ino;
    return;
  }
  // Neither the file nor its folder: the folder's path stands for it.
  char here[kPathSize];
  const std::string absolute = f[0] == '/' || !::getcwd(here, sizeof here) ? f : std::string(here) + "/" + f;
  identity.name = absolute + "/" + identity.name;
}

bool posix_services::same_file(const char* a, const char* b) {
  file_identity ia, ib;
  identify(a, ia);
  identify(b, ib);
  return ia == ib;
}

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

bool posix_services::may_write(const char* name) {
  last_error_ = 0;
  const std::string target = final_path(name);
  struct stat sb;
  if (::stat(target.c_str(), &sb) != 0) return true;  // not there: nothing to refuse
  return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0 || failed(errno);
}

void posix_services::folder_of(const char* name, char* folder, size_t size) {
  if (size == 0) return;
  std::string f, base;
  split_path(final_path(name), f, base);
  if (f.empty() || f[0] != '/') {
    char here[kPathSize];
    if (::getcwd(here, sizeof here)) f = std::string(here) + "/" + f;
  }
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  if (f.size() > 2 && f.compare(f.size() - 2, 2, "/.") == 0) f.resize(f.size() - 2);
  const size_t n = f.size() < size ? f.size() : size - 1;
  std::memcpy(folder, f.data(), n);
  folder[n] = '\0';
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

#ifndef __linux__
#error "claims and temporaries use Linux's flock(2), O_TMPFILE and /proc; another system needs its own"
#endif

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

uint16_t posix_services::largest_free() const {
  uint32_t cursor = kArenaBase;
  uint32_t best = 0;
  for (const block& b : blocks_) {
    best = std::max<uint32_t>(best, b.segment - cursor);
    cursor = static_cast<uint32_t>(b.segment) + b.paragraphs;
  }
  best = std::max<uint32_t>(best, kArenaBase + free_paragraphs_ - cursor);
  return static_cast<uint16_t>(best);
}

bool posix_services::allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
  largest = largest_free();
  if (paragraphs == 0 || paragraphs > largest) return false;
  if (arena_.empty()) arena_.assign(static_cast<size_t>(free_paragraphs_) * 16, 0);
  uint32_t cursor = kArenaBase;
  size_t at = 0;
  for (; at < blocks_.size(); ++at) {
    if (blocks_[at].segment - cursor >= paragraphs) break;
    cursor = static_cast<uint32_t>(blocks_[at].segment) + blocks_[at].paragraphs;
  }
  segment = static_cast<uint16_t>(cursor);
  blocks_.insert(blocks_.begin() + static_cast<long>(at), block{segment, paragraphs});
  return true;
}

bool posix_services::release(uint16_t segment) {
  for (size_t i = 0; i < blocks_.size(); ++i)
    if (blocks_[i].segment == segment) {
      blocks_.erase(blocks_.begin() + static_cast<long>(i));
      return true;
    }
  return false;
}

uint8_t* posix_services::address(uint16_t segment) {
  if (arena_.empty()) arena_.assign(static_cast<size_t>(free_paragraphs_) * 16, 0);
  if (segment < kArenaBase) return arena_.data();
  return arena_.data() + static_cast<size_t>(segment - kArenaBase) * 16;
}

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

bool free_paragraphs_setting(uint16_t& paragraphs, std::string& error) {
  paragraphs = kDefaultFreeParagraphs;
  const char* text = std::getenv("SORTRUN_FREE_PARAGRAPHS");
  if (!text) return true;
  if (!*text) {
    error = "SORTRUN_FREE_PARAGRAPHS is empty; it must be a decimal number of paragraphs";
    return false;
  }
  uint64_t v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') {
      error =
          std::string("SORTRUN_FREE_PARAGRAPHS=") + text + " is not a decimal number of 16-byte paragraphs";
      return false;
    }
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    if (v > kDefaultFreeParagraphs) v = kDefaultFreeParagraphs + 1;
  }
  paragraphs = static_cast<uint16_t>(std::min<uint64_t>(v, kDefaultFreeParagraphs));
  return true;
}

uint64_t physical_memory_bytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

unsigned online_cores() {
  // The CPUs this process may use (its affinity and its cgroup's quota).
  return std::max(1u, usable_cpus());
}

}  // namespace dos
