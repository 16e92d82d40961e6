/*
 * Passes DOS service calls on to an inner implementation, counts them by service, and makes chosen
 * calls fail or move fewer bytes than asked. Rules and short counts are set up first; a service
 * method then asks should_fail, which advances the count, before the call reaches the inner
 * services. Transfers look up their short count after that, under the number the call has just
 * been given, so the order of the two steps matters. File channels go through the same counters
 * and rules by way of channel_call. Handles and tickets given out are recorded until they are
 * given back.
 */
#include "platform/faulty_dos.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>

#include "platform/posix_dos.h"

namespace dos {

// The switch has no default, so a compiler can warn when a new service lacks its name. The text
// becomes the first word of an entry in failed_.
const char* service_name(service_call service) {
  switch (service) {
    case service_call::version: return "version";
    case service_call::create: return "create";
    case service_call::open: return "open";
    case service_call::read: return "read";
    case service_call::write: return "write";
    case service_call::seek: return "seek";
    case service_call::close: return "close";
    case service_call::remove: return "remove";
    case service_call::rename: return "rename";
    case service_call::read_at: return "read_at";
    case service_call::allocate: return "allocate";
    case service_call::release: return "release";
    case service_call::temporary_name: return "temporary_name";
    case service_call::replace: return "replace";
    case service_call::claim: return "claim";
    case service_call::track_scratch: return "track_scratch";
    case service_call::read_large_at: return "read_large_at";
    case service_call::write_large: return "write_large";
    case service_call::create_new: return "create_new";
    case service_call::create_temporary: return "create_temporary";
    case service_call::commit_temporary: return "commit_temporary";
  }
  return "?";
}

// The inner pointer is taken from owned_, which therefore has to be declared before inner_ in the
// class: members are initialized in order of declaration.
faulty_services::faulty_services(uint16_t free_paragraphs)
    : owned_(std::make_unique<posix_services>(free_paragraphs)), inner_(owned_.get()) {}

// Here the caller keeps ownership, and the inner services must outlive this object.
faulty_services::faulty_services(services& inner) : inner_(&inner) {}

faulty_services::~faulty_services() = default;

// nth counts the calls that match the rule, not all calls of the service: with nth 2 and a name
// part "A", creates of "A1", "B1", "A2" fail at "A2", the third create. rules_ is changed without
// the lock, so set rules before a channel is used on another thread.
void faulty_services::fail_nth(service_call service, int nth, std::string name_part) {
  rules_.push_back(rule{service, nth, false, std::move(name_part)});
}

void faulty_services::fail_from(service_call service, int nth, std::string name_part) {
  rules_.push_back(rule{service, nth, true, std::move(name_part)});
}

// Unlike a rule, this is keyed by the service's total count of calls. A second entry for the same
// service and number replaces the first.
void faulty_services::short_nth(service_call service, int nth, uint16_t bytes) {
  shorts_[{service, nth}] = bytes;
}

// Injected failures are included, since the count goes up before the rules are looked at.
int faulty_services::calls(service_call service) const {
  const std::lock_guard<std::mutex> lock(bookkeeping_);
  const auto it = counts_.find(service);
  return it == counts_.end() ? 0 : it->second;
}

// Clears the injected error when the call is let through, so that an earlier injected failure does
// not linger behind a later call.
bool faulty_services::should_fail(service_call service, const char* name) {
  const std::lock_guard<std::mutex> lock(bookkeeping_);
  const bool failing = count_and_match(service, name);
  injected_error_ = failing ? EIO : 0;
  return failing;
}

// The caller holds bookkeeping_, which is not recursive, so this must not lock it again.
bool faulty_services::count_and_match(service_call service, const char* name) {
  ++counts_[service];
  bool failing = false;
  for (rule& r : rules_) {
    if (r.service != service) continue;
    // A rule with a name part passes over calls that bring no name, such as read or write, and
    // does not count them.
    if (!r.name_part.empty() && (!name || std::string(name).find(r.name_part) == std::string::npos)) continue;
    ++r.seen;
    // No early exit: the rules after a match must still advance their own counters.
    if (r.seen == r.nth || (r.from && r.seen >= r.nth)) failing = true;
  }
  if (failing) failed_.push_back(std::string(service_name(service)) + (name ? std::string(" ") + name : ""));
  return failing;
}

// To be called after should_fail for the same call, so that counts_ holds this call's number. A
// short count of 10 on the third write turns a 512-byte third write into 10 bytes; a request of 10
// or fewer stays as it is.
uint16_t faulty_services::limit(service_call service, uint16_t count) {
  const std::lock_guard<std::mutex> lock(bookkeeping_);
  const auto it = shorts_.find({service, counts_[service]});
  if (it == shorts_.end() || it->second >= count) return count;
  if (service == service_call::write) injected_error_ = ENOSPC;  // a short write is a full disk
  return it->second;
}

size_t faulty_services::limit_large(service_call service, size_t count) {
  const std::lock_guard<std::mutex> lock(bookkeeping_);
  const auto it = shorts_.find({service, counts_[service]});
  return it == shorts_.end() ? count : std::min<size_t>(count, it->second);
}

uint8_t faulty_services::version_major() {
  // The contract promises a major version of at least 2, so 1 stands for services that are too
  // old.
  if (should_fail(service_call::version)) return 1;
  return version_;
}

bool faulty_services::create(const char* name, uint16_t& handle) {
  // Recorded before the outcome is known: created_ lists attempts, failed ones too.
  created_.emplace_back(name);
  if (should_fail(service_call::create, name) || !inner_->create(name, handle)) return false;
  handles_.insert(handle);
  return true;
}

// Every way of creating a file counts as a create as well, so that a rule
// on create meets the files in the order a run makes them.
bool faulty_services::should_fail_as(service_call family, service_call service, const char* name) {
  // Both are asked before the results are combined, so that both counters advance even when the
  // first already fails. After one create, a create_new is call 2 of create and call 1 of
  // create_new.
  const bool as_family = should_fail(family, name);
  const bool as_itself = should_fail(service, name);
  // The second should_fail may have cleared the error that the first one set.
  injected_error_ = as_family || as_itself ? EIO : 0;
  return as_family || as_itself;
}

bool faulty_services::create_new(const char* name, uint16_t& handle) {
  created_.emplace_back(name);
  if (should_fail_as(service_call::create, service_call::create_new, name) ||
      !inner_->create_new(name, handle))
    return false;
  handles_.insert(handle);
  return true;
}

bool faulty_services::create_temporary(const char* name, uint16_t& handle) {
  created_.push_back(std::string(name) + " (temporary)");
  if (should_fail_as(service_call::create, service_call::create_temporary, name) ||
      !inner_->create_temporary(name, handle))
    return false;
  handles_.insert(handle);
  return true;
}

// A commit is the close of the temporary and its rename: rules on close
// fail it as a close (closed false), rules on replace as the rename.
bool faulty_services::commit_temporary(uint16_t handle, bool& closed) {
  handles_.erase(handle);
  // The checks stop at the first that fails: a commit failed as a close is not counted as a
  // replace or as a commit_temporary.
  const bool as_close = should_fail(service_call::close);
  const bool as_replace = !as_close && should_fail(service_call::replace);
  const bool as_itself = !as_close && !as_replace && should_fail(service_call::commit_temporary);
  if (as_close || as_replace || as_itself) {
    injected_error_ = EIO;
    inner_->close(handle);  // the temporary is dropped, the target stays
    // True for a failed rename or commit, where the close itself counts as having gone well.
    closed = !as_close;
    return false;
  }
  return inner_->commit_temporary(handle, closed);
}

bool faulty_services::open(const char* name, open_mode mode, uint16_t& handle) {
  opened_.emplace_back(name);
  if (should_fail(service_call::open, name) || !inner_->open(name, mode, handle)) return false;
  handles_.insert(handle);
  return true;
}

bool faulty_services::read(uint16_t handle, void* buffer, uint16_t count, uint16_t& got) {
  if (should_fail(service_call::read)) return false;
  return inner_->read(handle, buffer, limit(service_call::read, count), got);
}

bool faulty_services::write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& written) {
  if (should_fail(service_call::write)) return false;
  return inner_->write(handle, buffer, limit(service_call::write, count), written);
}

bool faulty_services::seek(uint16_t handle, seek_from from, int32_t offset, uint32_t& position) {
  if (should_fail(service_call::seek)) return false;
  return inner_->seek(handle, from, offset, position);
}

bool faulty_services::close(uint16_t handle) {
  handles_.erase(handle);
  if (should_fail(service_call::close)) {
    // Without this the inner services would keep the file open, while the caller has no reason to
    // close it again.
    inner_->close(handle);  // the handle is gone either way
    return false;
  }
  return inner_->close(handle);
}

bool faulty_services::remove(const char* name) {
  if (should_fail(service_call::remove, name)) return false;
  return inner_->remove(name);
}

bool faulty_services::rename(const char* from, const char* to) {
  // Name parts are matched against the old name only; replace does the same.
  if (should_fail(service_call::rename, from)) return false;
  return inner_->rename(from, to);
}

bool faulty_services::temporary_name(const char* name, char* temporary, size_t size) {
  if (should_fail(service_call::temporary_name, name)) return false;
  return inner_->temporary_name(name, temporary, size);
}

bool faulty_services::replace(const char* from, const char* to) {
  if (should_fail(service_call::replace, from)) return false;
  return inner_->replace(from, to);
}

bool faulty_services::claim(const char* name, bool wait, uint16_t& handle) {
  // An injected failure returns before the inner claim, so it does not wait even when wait is set.
  if (should_fail(service_call::claim, name) || !inner_->claim(name, wait, handle)) return false;
  handles_.insert(handle);
  return true;
}

bool faulty_services::track_scratch(const char* name, uint16_t& ticket) {
  if (should_fail(service_call::track_scratch, name) || !inner_->track_scratch(name, ticket)) return false;
  tickets_.insert(ticket);
  return true;
}

void faulty_services::untrack_scratch(uint16_t ticket) {
  // A ticket not recorded here is still passed on to the inner services.
  const auto it = tickets_.find(ticket);
  if (it != tickets_.end()) tickets_.erase(it);
  inner_->untrack_scratch(ticket);
}

bool faulty_services::read_at(uint16_t handle, uint32_t position, void* buffer, uint16_t count,
                              uint16_t& got) {
  if (should_fail(service_call::read_at)) return false;
  return inner_->read_at(handle, position, buffer, limit(service_call::read_at, count), got);
}

bool faulty_services::read_large_at(uint16_t handle, uint64_t position, void* buffer, size_t count,
                                    size_t& got) {
  if (should_fail(service_call::read_large_at)) return false;
  return inner_->read_large_at(handle, position, buffer, limit_large(service_call::read_large_at, count),
                               got);
}

bool faulty_services::write_large(uint16_t handle, const void* buffer, size_t count, size_t& written) {
  if (should_fail(service_call::write_large)) return false;
  return inner_->write_large(handle, buffer, limit_large(service_call::write_large, count), written);
}

namespace {

// A channel of the inner services' file, through the double's rules: its
// reads and writes count, fail and come back short as read_large_at and
// write_large do.
class faulty_channel final : public file_channel {
 public:
  // The channel keeps a reference to the double, which must therefore outlive it.
  faulty_channel(faulty_services& owner, std::unique_ptr<file_channel> inner)
      : owner_(owner), inner_(std::move(inner)) {}

  bool read_at(uint64_t position, void* buffer, size_t count, size_t& got, int& error) override {
    got = 0;
    // Lowers count in place when a short count applies; the inner read then returns fewer bytes
    // without an error.
    if (owner_.channel_call(service_call::read_large_at, count)) {
      error = EIO;
      return false;
    }
    return inner_->read_at(position, buffer, count, got, error);
  }
  bool write_at(uint64_t position, const void* buffer, size_t count, size_t& written, int& error) override {
    written = 0;
    // A copy, because the full count is needed below to notice the short write. With 4096 asked
    // and 1000 allowed, written is 1000 and the error becomes ENOSPC.
    size_t allowed = count;
    if (owner_.channel_call(service_call::write_large, allowed)) {
      error = EIO;
      return false;
    }
    if (!inner_->write_at(position, buffer, allowed, written, error)) return false;
    if (written < count && error == 0) error = ENOSPC;  // a short write is a full disk
    return true;
  }
  void drop_contents() override { inner_->drop_contents(); }

 private:
  faulty_services& owner_;
  std::unique_ptr<file_channel> inner_;
};

}  // namespace

// Counting and the lookup of the short count share one lock, so a call from another thread cannot
// advance the count between them. It uses count_and_match rather than should_fail to leave
// injected_error_ alone: a channel reports errors through its own argument.
bool faulty_services::channel_call(service_call service, size_t& count) {
  const std::lock_guard<std::mutex> lock(bookkeeping_);
  if (count_and_match(service, nullptr)) return true;
  const auto it = shorts_.find({service, counts_[service]});
  if (it != shorts_.end()) count = std::min<size_t>(count, it->second);
  return false;
}

std::unique_ptr<file_channel> faulty_services::channel(uint16_t handle) {
  std::unique_ptr<file_channel> inner = inner_->channel(handle);
  // Null is passed on, so the caller falls back to the transfers by handle.
  if (inner == nullptr) return nullptr;
  return std::make_unique<faulty_channel>(*this, std::move(inner));
}

bool faulty_services::allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
  // The request for 0xFFFF paragraphs is granted without asking the inner services. It counts as
  // an allocate but bypasses the rules, whose own counters stay where they are. Segment 0 comes
  // with no memory behind it.
  if (paragraphs == 0xFFFF && grant_probe_) {
    const std::lock_guard<std::mutex> lock(bookkeeping_);
    ++counts_[service_call::allocate];
    segment = 0;
    largest = 0xFFFF;
    return true;
  }
  if (should_fail(service_call::allocate)) {
    // Reports no free block at all, so a caller cannot retry with a smaller size taken from
    // largest.
    largest = 0;
    return false;
  }
  return inner_->allocate(paragraphs, segment, largest);
}

bool faulty_services::release(uint16_t segment) {
  // On an injected failure the block stays allocated in the inner services.
  if (should_fail(service_call::release)) return false;
  return inner_->release(segment);
}

void faulty_services::record_manager(record_manager_call& call) {
  // Calls go to the handler when one is set, not to the inner services; without one only the
  // status is written.
  if (manager_) manager_(call);
  else call.status = 20;
}

}  // namespace dos
