// The POSIX services' channels: pread and pwrite on the descriptor of a
// handle, taken when the channel is made, so that a channel never looks
// at the handle table that the services' own thread changes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include "platform/posix_dos.h"

namespace dos {

namespace {

class descriptor_channel final : public file_channel {
 public:
  explicit descriptor_channel(int fd) : fd_(fd) {}

  bool read_at(uint64_t position, void* buffer, size_t count, size_t& got, int& error) override {
    got = 0;
    error = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    while (got < count) {
      const ssize_t n = ::pread(fd_, p + got, count - got, static_cast<off_t>(position + got));
      if (n < 0) {
        if (errno == EINTR) continue;
        error = errno;
        return false;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    return true;
  }

  // (The pages of the file's cache go now: freeing them when the last
  // descriptor closes would stall the thread that closes it.)
  void drop_contents() override {
    if (::ftruncate(fd_, 0) != 0) {
      // Nothing lost: the bytes go when the file closes.
    }
  }

  bool write_at(uint64_t position, const void* buffer, size_t count, size_t& written, int& error) override {
    written = 0;
    error = 0;
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (written < count) {
      const ssize_t n = ::pwrite(fd_, p + written, count - written, static_cast<off_t>(position + written));
      if (n < 0) {
        if (errno == EINTR) continue;
        error = errno;
        return errno == ENOSPC;  // a full disk shows as a short write
      }
      if (n == 0) break;
      written += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  const int fd_;
};

}  // namespace

std::unique_ptr<file_channel> posix_services::channel(uint16_t handle) {
  const open_file* f = file_of(handle);
  if (f == nullptr || f->stream) return nullptr;
  return std::make_unique<descriptor_channel>(f->fd);
}

}  // namespace dos
