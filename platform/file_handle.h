// file_handle: owns one open handle of the DOS services.
//
// The handle is closed when the owner goes out of scope, unless it was
// closed or released before; so a failure path only returns, and every
// file it opened is closed behind it (without a report: the run already
// has its failure). close() is for the paths that must know whether the
// close succeeded; the handle is gone afterwards either way.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/dos.h"

namespace dos {

class file_handle {
 public:
  file_handle() = default;
  file_handle(services& services, uint16_t handle) : dos_(&services), handle_(handle) {}
  ~file_handle() { discard(); }

  file_handle(file_handle&& other) noexcept : dos_(other.dos_), handle_(std::exchange(other.handle_, 0)) {}
  file_handle& operator=(file_handle&& other) noexcept {
    if (this != &other) {
      discard();
      dos_ = other.dos_;
      handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
  }
  file_handle(const file_handle&) = delete;
  file_handle& operator=(const file_handle&) = delete;

  // Opens or creates name in place of whatever this owner held.
  bool open(services& services, const char* name, open_mode mode) {
    discard();
    uint16_t h = 0;
    if (!services.open(name, mode, h)) return false;
    dos_ = &services;
    handle_ = h;
    return true;
  }
  bool create(services& services, const char* name) {
    discard();
    uint16_t h = 0;
    if (!services.create(name, h)) return false;
    dos_ = &services;
    handle_ = h;
    return true;
  }
  // Creates name exclusively (services::create_new).
  bool create_new(services& services, const char* name) {
    discard();
    uint16_t h = 0;
    if (!services.create_new(name, h)) return false;
    dos_ = &services;
    handle_ = h;
    return true;
  }

  bool is_open() const { return handle_ != 0; }
  uint16_t get() const { return handle_; }

  // Closes now and reports whether the services did.
  bool close() {
    if (handle_ == 0) return true;
    return dos_->close(std::exchange(handle_, 0));
  }

  // Gives the handle up without closing it.
  uint16_t release() { return std::exchange(handle_, 0); }

 private:
  void discard() {
    if (handle_ != 0) dos_->close(std::exchange(handle_, 0));
  }

  services* dos_ = nullptr;
  uint16_t handle_ = 0;
};

}  // namespace dos
