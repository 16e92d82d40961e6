#include "platform/faulty_dos.h"

#include <algorithm>
#include <cerrno>

#include "platform/posix_dos.h"

namespace dos {

const char* service_name(Service service) {
  switch (service) {
    case Service::version: return "version";
    case Service::create: return "create";
    case Service::open: return "open";
    case Service::read: return "read";
    case Service::write: return "write";
    case Service::seek: return "seek";
    case Service::close: return "close";
    case Service::remove: return "remove";
    case Service::rename: return "rename";
    case Service::read_at: return "read_at";
    case Service::allocate: return "allocate";
    case Service::release: return "release";
    case Service::temporary_name: return "temporary_name";
    case Service::replace: return "replace";
    case Service::claim: return "claim";
    case Service::track_scratch: return "track_scratch";
    case Service::read_large_at: return "read_large_at";
    case Service::write_large: return "write_large";
  }
  return "?";
}

FaultyDos::FaultyDos(uint16_t free_paragraphs)
    : owned_(std::make_unique<PosixDos>(free_paragraphs)), inner_(owned_.get()) {}

FaultyDos::FaultyDos(Dos& inner) : inner_(&inner) {}

FaultyDos::~FaultyDos() = default;

void FaultyDos::fail_nth(Service service, int nth, std::string name_part) {
  rules_.push_back(rule{service, nth, false, std::move(name_part)});
}

void FaultyDos::fail_from(Service service, int nth, std::string name_part) {
  rules_.push_back(rule{service, nth, true, std::move(name_part)});
}

void FaultyDos::short_nth(Service service, int nth, uint16_t bytes) { shorts_[{service, nth}] = bytes; }

int FaultyDos::calls(Service service) const {
  const auto it = counts_.find(service);
  return it == counts_.end() ? 0 : it->second;
}

bool FaultyDos::should_fail(Service service, const char* name) {
  ++counts_[service];
  bool failing = false;
  for (rule& r : rules_) {
    if (r.service != service) continue;
    if (!r.name_part.empty() && (!name || std::string(name).find(r.name_part) == std::string::npos)) continue;
    ++r.seen;
    if (r.seen == r.nth || (r.from && r.seen >= r.nth)) failing = true;
  }
  injected_error_ = failing ? EIO : 0;
  if (failing) failed_.push_back(std::string(service_name(service)) + (name ? std::string(" ") + name : ""));
  return failing;
}

uint16_t FaultyDos::limit(Service service, uint16_t count) {
  const auto it = shorts_.find({service, counts_[service]});
  if (it == shorts_.end() || it->second >= count) return count;
  if (service == Service::write) injected_error_ = ENOSPC;  // a short write is a full disk
  return it->second;
}

size_t FaultyDos::limit_large(Service service, size_t count) {
  const auto it = shorts_.find({service, counts_[service]});
  return it == shorts_.end() ? count : std::min<size_t>(count, it->second);
}

uint8_t FaultyDos::version_major() {
  if (should_fail(Service::version)) return 1;
  return version_;
}

bool FaultyDos::create(const char* name, uint16_t& handle) {
  created_.emplace_back(name);
  if (should_fail(Service::create, name) || !inner_->create(name, handle)) return false;
  handles_.insert(handle);
  return true;
}

bool FaultyDos::open(const char* name, OpenMode mode, uint16_t& handle) {
  opened_.emplace_back(name);
  if (should_fail(Service::open, name) || !inner_->open(name, mode, handle)) return false;
  handles_.insert(handle);
  return true;
}

bool FaultyDos::read(uint16_t handle, void* buffer, uint16_t count, uint16_t& got) {
  if (should_fail(Service::read)) return false;
  return inner_->read(handle, buffer, limit(Service::read, count), got);
}

bool FaultyDos::write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& written) {
  if (should_fail(Service::write)) return false;
  return inner_->write(handle, buffer, limit(Service::write, count), written);
}

bool FaultyDos::seek(uint16_t handle, SeekFrom from, int32_t offset, uint32_t& position) {
  if (should_fail(Service::seek)) return false;
  return inner_->seek(handle, from, offset, position);
}

bool FaultyDos::close(uint16_t handle) {
  handles_.erase(handle);
  if (should_fail(Service::close)) {
    inner_->close(handle);  // the handle is gone either way
    return false;
  }
  return inner_->close(handle);
}

bool FaultyDos::remove(const char* name) {
  if (should_fail(Service::remove, name)) return false;
  return inner_->remove(name);
}

bool FaultyDos::rename(const char* from, const char* to) {
  if (should_fail(Service::rename, from)) return false;
  return inner_->rename(from, to);
}

bool FaultyDos::temporary_name(const char* name, char* temporary, size_t size) {
  if (should_fail(Service::temporary_name, name)) return false;
  return inner_->temporary_name(name, temporary, size);
}

bool FaultyDos::replace(const char* from, const char* to) {
  if (should_fail(Service::replace, from)) return false;
  return inner_->replace(from, to);
}

bool FaultyDos::claim(const char* name, bool wait, uint16_t& handle) {
  if (should_fail(Service::claim, name) || !inner_->claim(name, wait, handle)) return false;
  handles_.insert(handle);
  return true;
}

bool FaultyDos::track_scratch(const char* name, uint16_t& ticket) {
  if (should_fail(Service::track_scratch, name) || !inner_->track_scratch(name, ticket)) return false;
  tickets_.insert(ticket);
  return true;
}

void FaultyDos::untrack_scratch(uint16_t ticket) {
  const auto it = tickets_.find(ticket);
  if (it != tickets_.end()) tickets_.erase(it);
  inner_->untrack_scratch(ticket);
}

bool FaultyDos::read_at(uint16_t handle, uint32_t position, void* buffer, uint16_t count, uint16_t& got) {
  if (should_fail(Service::read_at)) return false;
  return inner_->read_at(handle, position, buffer, limit(Service::read_at, count), got);
}

bool FaultyDos::read_large_at(uint16_t handle, uint64_t position, void* buffer, size_t count, size_t& got) {
  if (should_fail(Service::read_large_at)) return false;
  return inner_->read_large_at(handle, position, buffer, limit_large(Service::read_large_at, count), got);
}

bool FaultyDos::write_large(uint16_t handle, const void* buffer, size_t count, size_t& written) {
  if (should_fail(Service::write_large)) return false;
  return inner_->write_large(handle, buffer, limit_large(Service::write_large, count), written);
}

bool FaultyDos::allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
  if (paragraphs == 0xFFFF && grant_probe_) {
    ++counts_[Service::allocate];
    segment = 0;
    largest = 0xFFFF;
    return true;
  }
  if (should_fail(Service::allocate)) {
    largest = 0;
    return false;
  }
  return inner_->allocate(paragraphs, segment, largest);
}

bool FaultyDos::release(uint16_t segment) {
  if (should_fail(Service::release)) return false;
  return inner_->release(segment);
}

void FaultyDos::record_manager(RecordManagerCall& call) {
  if (manager_) manager_(call);
  else call.status = 20;
}

}  // namespace dos
