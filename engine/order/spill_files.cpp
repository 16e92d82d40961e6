#include "engine/order/spill_files.h"

#include <cstring>

#include "engine/core/status_codes.h"

namespace engine {

bool spill_files::create(id& file) {
  file = static_cast<id>(files_.size());
  files_.emplace_back();
  entry& e = files_.back();
  if (!claim_.fresh_temporary(run_, settings_, e.name)) return fail(status::kCreateDestination);
  if (!e.handle.create(dos_, e.name.data())) {
    claim_.untrack(e.name.data());
    return fail(status::kCreateDestination);
  }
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
  if (!dos_.write_large(e.handle.get(), bytes, count, written) || written != count)
    return fail(status::kWriteOutput);
  e.size += count;
  return true;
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
  e.present = false;
  if (!e.handle.close()) return fail(status::kCloseWorkFile);
  return true;
}

void spill_files::discard_all() {
  for (entry& e : files_) {
    if (!e.present) continue;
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
