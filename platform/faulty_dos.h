// A DOS services double for tests: forwards to real services (by default a
// posix_services over the current directory) and, on demand, fails the n-th call
// of a service, makes a read or write come back short, grants the memory
// probe, reports another version, captures the console, counts key reads,
// and stands in for the record manager. It keeps account of what a run
// leaves behind: the handles (files and claims) open and the scratch
// tickets not given back, and which calls it failed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace dos {

enum class service_call {
  version,
  create,
  open,
  read,
  write,
  seek,
  close,
  remove,
  rename,
  read_at,
  allocate,
  release,
  temporary_name,
  replace,
  claim,
  track_scratch,
  read_large_at,
  write_large,
  create_new,
  create_temporary,
  commit_temporary,
};

// The name of a service, for test messages.
const char* service_name(service_call service);

class faulty_services : public services {
 public:
  explicit faulty_services(uint16_t free_paragraphs = kDefaultFreeParagraphs);
  explicit faulty_services(services& inner);
  ~faulty_services() override;

  // Fails the nth call (1-based) of the service; with name_part, counts only
  // calls whose file name contains it (create, create_new,
  // create_temporary, open, remove, rename (its first name),
  // temporary_name, replace (its first name), claim, track_scratch). A
  // failed close still closes the handle, a failed claim is one that
  // another holder has. create_new and create_temporary count as create
  // too (a rule on create meets every file a run makes, in order);
  // commit_temporary counts as a close and then as a replace (without a
  // name), so a rule on either fails it as that step; a failed commit
  // drops the temporary.
  void fail_nth(service_call service, int nth, std::string name_part = {});
  // Fails every call from the nth on.
  void fail_from(service_call service, int nth, std::string name_part = {});
  // The nth read, read_at, write, read_large_at or write_large moves at
  // most `bytes` bytes.
  void short_nth(service_call service, int nth, uint16_t bytes);
  void grant_memory_probe(bool grant = true) { grant_probe_ = grant; }
  void set_version(uint8_t major) { version_ = major; }
  void set_vector_offset(uint16_t offset) { vector_offset_ = offset; }
  void set_record_manager(std::function<void(record_manager_call&)> manager) {
    manager_ = std::move(manager);
  }

  int calls(service_call service) const;
  const std::string& console() const { return console_; }
  int key_reads() const { return key_reads_; }
  int keyboard_flushes() const { return flushes_; }
  // Names given to create, create_new and create_temporary (as "NAME
  // (temporary)"), in order.
  const std::vector<std::string>& created() const { return created_; }
  // Names given to open, in order.
  const std::vector<std::string>& opened() const { return opened_; }
  // Handles (files and claims) opened through this double and not closed.
  int open_handles() const { return static_cast<int>(handles_.size()); }
  // Scratch tickets handed out and not given back.
  int scratch_tickets() const { return static_cast<int>(tickets_.size()); }
  // The calls this double failed, as "service name" (the name when the
  // call has one).
  const std::vector<std::string>& failed_calls() const { return failed_; }

  uint8_t version_major() override;
  bool create(const char* name, uint16_t& handle) override;
  bool open(const char* name, open_mode mode, uint16_t& handle) override;
  bool read(uint16_t handle, void* buffer, uint16_t count, uint16_t& got) override;
  bool write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& written) override;
  bool seek(uint16_t handle, seek_from from, int32_t offset, uint32_t& position) override;
  bool close(uint16_t handle) override;
  bool remove(const char* name) override;
  bool rename(const char* from, const char* to) override;
  bool read_at(uint16_t handle, uint32_t position, void* buffer, uint16_t count, uint16_t& got) override;
  bool read_large_at(uint16_t handle, uint64_t position, void* buffer, size_t count, size_t& got) override;
  bool write_large(uint16_t handle, const void* buffer, size_t count, size_t& written) override;
  // The inner services' channel, through the rules of read_large_at and
  // write_large (any thread may use it; the double's account is locked).
  std::unique_ptr<file_channel> channel(uint16_t handle) override;
  // One transfer of a channel, counted as the service: true when it must
  // fail; else count is what it may move.
  bool channel_call(service_call service, size_t& count);
  bool same_file(const char* a, const char* b) override { return inner_->same_file(a, b); }
  // EIO for an injected failure, ENOSPC for an injected short write; else
  // the real services' error.
  int last_error() const override { return injected_error_ != 0 ? injected_error_ : inner_->last_error(); }
  void identify(const char* name, file_identity& identity) override { inner_->identify(name, identity); }
  bool create_new(const char* name, uint16_t& handle) override;
  name_use examine(const char* name) override { return inner_->examine(name); }
  bool create_temporary(const char* name, uint16_t& handle) override;
  bool commit_temporary(uint16_t handle, bool& closed) override;
  bool may_write(const char* name) override { return inner_->may_write(name); }
  bool name_fits(const char* name) override { return inner_->name_fits(name); }
  void folder_of(const char* name, char* folder, size_t size) override {
    inner_->folder_of(name, folder, size);
  }
  bool temporary_name(const char* name, char* temporary, size_t size) override;
  bool replace(const char* from, const char* to) override;
  bool claim(const char* name, bool wait, uint16_t& handle) override;
  bool track_scratch(const char* name, uint16_t& ticket) override;
  void untrack_scratch(uint16_t ticket) override;
  bool allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) override;
  bool release(uint16_t segment) override;
  uint8_t* address(uint16_t segment) override { return inner_->address(segment); }
  void console_write(const char* text, size_t length) override { console_.append(text, length); }
  void keyboard_flush() override { ++flushes_; }
  void read_key_no_echo() override { ++key_reads_; }
  int run_command(const char* command) override { return inner_->run_command(command); }
  uint16_t interrupt_vector_offset(uint8_t) override { return vector_offset_; }
  void record_manager(record_manager_call& call) override;

 private:
  struct rule {
    service_call service;
    int nth;
    bool from;
    std::string name_part;
    int seen = 0;
  };
  // True when this call must fail.
  bool should_fail(service_call service, const char* name = nullptr);
  // Counts the call and tells whether a rule fails it (under bookkeeping_).
  bool count_and_match(service_call service, const char* name);
  bool should_fail_as(service_call family, service_call service, const char* name);
  // The byte limit for this read or write, or count when no rule applies.
  uint16_t limit(service_call service, uint16_t count);
  size_t limit_large(service_call service, size_t count);

  std::unique_ptr<services> owned_;
  services* inner_;
  std::vector<rule> rules_;
  std::map<std::pair<service_call, int>, uint16_t> shorts_;
  // The counts, rules and failed calls, which channels on other threads
  // change too.
  mutable std::mutex bookkeeping_;
  std::map<service_call, int> counts_;
  bool grant_probe_ = false;
  uint8_t version_ = 5;
  uint16_t vector_offset_ = 0;
  std::function<void(record_manager_call&)> manager_;
  int injected_error_ = 0;
  std::string console_;
  int key_reads_ = 0;
  int flushes_ = 0;
  std::vector<std::string> created_;
  std::vector<std::string> opened_;
  std::set<uint16_t> handles_;
  std::multiset<uint16_t> tickets_;
  std::vector<std::string> failed_;
};

}  // namespace dos
