#include "app/whole_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "app/file_checks.h"

namespace evaluation {

namespace {

// An unnamed file in memory, closed on every way out.
struct memory_file {
  memory_file() : fd(::memfd_create("evaluate-workbook", MFD_CLOEXEC)) {}
  ~memory_file() {
    if (fd >= 0) ::close(fd);
  }
  memory_file(const memory_file&) = delete;
  memory_file& operator=(const memory_file&) = delete;
  int fd;
};

// Copies the bytes of fd into the services' temporary handle; false with
// the system's error number in error.
bool copy_into(int fd, dos::services& services, uint16_t handle, int& error) {
  std::vector<char> block(32768);
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, block.data(), block.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      return false;
    }
    if (got == 0) return true;
    uint16_t written = 0;
    if (!services.write(handle, block.data(), static_cast<uint16_t>(got), written) || written != got) {
      error = services.last_error() != 0 ? services.last_error() : ENOSPC;
      return false;
    }
    at += got;
  }
}

}  // namespace

bool write_whole_file(dos::services& services, const std::string& target,
                      const std::function<bool(const std::string& path, std::string& reason)>& write,
                      std::string& reason) {
  const char* name = target.c_str();
  if (!services.may_write(name)) {
    reason = write_failure_reason(name, services.last_error());
    return false;
  }
  const memory_file memory;
  if (memory.fd < 0) {
    reason = std::string("no file in memory for the workbook: ") + std::strerror(errno);
    return false;
  }
  // The library opens this path itself; without /proc it cannot be reached.
  const std::string path = "/proc/self/fd/" + std::to_string(memory.fd);
  if (::access(path.c_str(), W_OK) != 0) {
    reason = path + ", through which the workbook is written, cannot be opened: " + std::strerror(errno);
    return false;
  }
  if (!write(path, reason)) return false;

  uint16_t handle = 0;
  if (!services.create_temporary(name, handle)) {
    reason = write_failure_reason(name, services.last_error());
    return false;
  }
  int error = 0;
  if (!copy_into(memory.fd, services, handle, error)) {
    services.close(handle);  // dropped: the target stays as it was
    reason = write_failure_reason(name, error);
    return false;
  }
  bool closed = true;
  if (!services.commit_temporary(handle, closed)) {
    reason = write_failure_reason(name, services.last_error());
    return false;
  }
  return true;
}

}  // namespace evaluation
