// The POSIX services' files by handle: descriptors behind 16-bit
// handles, created, opened, read, written, moved, closed, removed and
// renamed; standard output as a stream when "-" names it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/interrupt_cleanup.h"
#include "platform/posix_dos.h"

namespace dos {
namespace {

constexpr uint16_t kFirstHandle = 5;

}  // namespace

posix_services::posix_services() : free_paragraphs_(kDefaultFreeParagraphs) {}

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
  assert(fd >= 0);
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

// Where a file is meant, the name is looked at before it is opened (a
// device is not even opened) and the file again once it is open (the
// name may have changed in between); the open itself never waits, as it
// would for a FIFO without a writer, and the descriptor is made blocking
// again once it is known to be a file. Folders are left to the caller.
int posix_services::open_file_at(const std::string& path, int flags, mode_t mode) {
  const auto special = [](const struct stat& sb) { return !S_ISREG(sb.st_mode) && !S_ISDIR(sb.st_mode); };
  if (special_files_) {
    const int fd = ::open(path.c_str(), flags, mode);
    if (fd < 0) failed(errno);
    return fd;
  }
  const auto refuse = [&](int error) {
    failed(error);
    return -1;
  };
  struct stat sb;
  if (::stat(path.c_str(), &sb) == 0 && special(sb)) return refuse(kNotRegularFile);
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK, mode);
  // ENXIO: a FIFO without a reader, or a socket, came in between.
  if (fd < 0) return refuse(errno == ENXIO ? kNotRegularFile : errno);
  if (::fstat(fd, &sb) != 0 || special(sb)) {
    ::close(fd);
    return refuse(kNotRegularFile);
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

const char* error_text(int error) {
  if (error == kNotRegularFile)
    return "not a regular file (a pipe, a socket or a device), where a file is meant";
  return std::strerror(error);
}

bool posix_services::is_stream_name(const char* name) const {
  return dash_is_standard_stream_ && name[0] == '-' && name[1] == '\0';
}

bool posix_services::create(const char* name, uint16_t& handle) {
  last_error_ = 0;
  if (is_stream_name(name)) {
    const int fd = ::dup(STDOUT_FILENO);
    if (fd < 0) return failed(errno);
    return keep(fd, true, handle);
  }
  const int fd = open_file_at(resolve_name(name), O_RDWR | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return false;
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
  int flags = O_RDONLY;
  if (mode == open_mode::write_only) flags = O_WRONLY;
  if (mode == open_mode::read_write) flags = O_RDWR;
  const int fd = open_file_at(resolve_name(name), flags, 0);
  if (fd < 0) return false;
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
  assert(fd >= 0);  // only handles in use are closed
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
  if (f.temporary) drop_temporary_names(f);  // a temporary closed before its commit is dropped
  if (f.folder >= 0) ::close(f.folder);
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

}  // namespace dos
