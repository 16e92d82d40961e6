/*
 * Keeps each temporary file as an entry of one vector whose index is the file's id, so entries
 * stay in place after their file is closed. An entry becomes present once its file is created, and
 * remove() or discard_all() ends that. Reads, appends and channels all work through the entry's
 * handle, since the name is normally gone by then.
 */
#include "engine/order/spill_files.h"

#include <cerrno>
#include <cstring>

#include "engine/core/folder_failure.h"
#include "engine/core/status_codes.h"
#include "engine/statements/statements.h"

namespace engine {

bool spill_files::create(id& file) {
  if (!claim_.ensure(failure_)) return false;  // the first file of the run's set
  file = static_cast<id>(files_.size());
  files_.emplace_back();
  entry& e = files_.back();
  // Created exclusively: a name that something else holds (a link, a
  // stale file) is passed over for the next.
  for (;;) {
    if (!claim_.fresh_temporary(run_, settings_, names_a_run_file, e.name))
      return fail_in_folder(failure_, status::kCreateDestination, failure_cause::merge_temporary, dos_,
                            e.name.data(), EEXIST);
    if (e.handle.create_new(dos_, e.name.data())) break;
    // Read before untrack(), so that nothing done there can replace the reason.
    const int error = dos_.last_error();
    claim_.untrack(e.name.data());
    if (error != EEXIST)
      return fail_in_folder(failure_, status::kCreateDestination, failure_cause::merge_temporary, dos_,
                            e.name.data(), error);
  }
  // Set before the name is removed: if that fails, discard_all() still finds the file and tries
  // again.
  e.present = true;
  e.named = true;
  if (!dos_.remove(e.name.data())) return fail(status::kDeleteWorkFile);
  e.named = false;
  claim_.untrack(e.name.data());
  return true;
}

bool spill_files::append(id file, const uint8_t* bytes, size_t count) {
  entry& e = files_[file];
  size_t written = 0;
  // A short write leaves size as it was: 4096 of 65536 bytes written adds nothing.
  if (!dos_.write_large(e.handle.get(), bytes, count, written) || written != count)
    return write_failed(file, dos_.last_error());
  e.size += count;
  return true;
}

bool spill_files::write_failed(id file, int error) {
  return fail_in_folder(failure_, status::kWriteOutput, failure_cause::merge_temporary, dos_,
                        files_[file].name.data(), error != 0 ? error : ENOSPC);
}

dos::file_channel* spill_files::channel(id file) {
  entry& e = files_[file];
  // Made on first request; the pointer handed out survives growth of files_, which moves only the
  // owning pointer.
  if (e.channel == nullptr && e.present) e.channel = dos_.channel(e.handle.get());
  return e.channel.get();
}

bool spill_files::read(id file, uint64_t position, uint8_t* buffer, size_t count, size_t& got) {
  got = 0;
  if (!dos_.read_large_at(files_[file].handle.get(), position, buffer, count, got) || got > count)
    return fail(status::kReadWorkBlock);
  return true;
}

bool spill_files::remove(id file) {
  entry& e = files_[file];
  if (!e.present) return true;
  // Cleared before closing, so a failed close is not repeated by discard_all().
  e.present = false;
  e.channel.reset();
  if (!e.handle.close()) return fail(status::kCloseWorkFile);
  return true;
}

void spill_files::discard_all() {
  for (entry& e : files_) {
    if (!e.present) continue;
    e.channel.reset();
    e.handle = dos::file_handle{};
    if (e.named) {
      dos_.remove(e.name.data());
      claim_.untrack(e.name.data());
      e.named = false;
    }
    e.present = false;
  }
}

}  // namespace engine
