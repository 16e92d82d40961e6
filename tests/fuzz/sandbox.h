// folder_sandbox: the services of a fuzzed run, kept inside the run's
// folder. Every service that takes a name refuses an absolute one or one
// that climbs out with "..", and the bytes a run writes are capped, so
// that no input can reach a file outside the scratch folder or fill the
// disk. The count is atomic: the merge's threads write through the same
// services at once, and through the channels of temporary files, which
// count against the same cap.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/dos.h"

namespace fuzzing {

inline bool inside(const char* name) {
  const std::string n = name;
  return !n.empty() && n[0] != '/' && n.find("..") == std::string::npos;
}

template <class Base>
class folder_sandbox : public Base {
 public:
  static constexpr uint64_t kWriteLimit = uint64_t{16} << 20;

  using Base::Base;

  bool create(const char* name, uint16_t& handle) override {
    return inside(name) && Base::create(name, handle);
  }
  bool create_new(const char* name, uint16_t& handle) override {
    return inside(name) && Base::create_new(name, handle);
  }
  bool create_temporary(const char* name, uint16_t& handle) override {
    return inside(name) && Base::create_temporary(name, handle);
  }
  bool open(const char* name, dos::open_mode mode, uint16_t& handle) override {
    return inside(name) && Base::open(name, mode, handle);
  }
  bool remove(const char* name) override { return inside(name) && Base::remove(name); }
  bool rename(const char* from, const char* to) override {
    return inside(from) && inside(to) && Base::rename(from, to);
  }
  bool replace(const char* from, const char* to) override {
    return inside(from) && inside(to) && Base::replace(from, to);
  }
  bool write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& written) override {
    written = 0;
    return room(count) && Base::write(handle, buffer, count, written);
  }
  bool write_large(uint16_t handle, const void* buffer, size_t count, size_t& written) override {
    written = 0;
    return room(count) && Base::write_large(handle, buffer, count, written);
  }
  std::unique_ptr<dos::file_channel> channel(uint16_t handle) override {
    std::unique_ptr<dos::file_channel> inner = Base::channel(handle);
    if (inner == nullptr) return nullptr;
    return std::make_unique<capped_channel>(*this, std::move(inner));
  }

 private:
  class capped_channel final : public dos::file_channel {
   public:
    capped_channel(folder_sandbox& owner, std::unique_ptr<dos::file_channel> inner)
        : owner_(owner), inner_(std::move(inner)) {}
    bool read_at(uint64_t position, void* buffer, size_t count, size_t& got, int& error) override {
      return inner_->read_at(position, buffer, count, got, error);
    }
    bool write_at(uint64_t position, const void* buffer, size_t count, size_t& written, int& error) override {
      written = 0;
      error = EFBIG;
      return owner_.room(count) && inner_->write_at(position, buffer, count, written, error);
    }

   private:
    folder_sandbox& owner_;
    std::unique_ptr<dos::file_channel> inner_;
  };

  bool room(size_t count) { return written_.fetch_add(count) + count <= kWriteLimit; }
  std::atomic<uint64_t> written_{0};
};

}  // namespace fuzzing
