#include "engine/order/spill_files.h"

#include <cstring>

#include "engine/status_codes.h"

namespace engine {

work_file_name spill_files::name_of(const run_settings& settings, uint32_t n) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  work_file_name name{};
  size_t at = 0;
  if (settings.marks.given(kStmtWork)) {
    name[at++] = settings.work_drive[0];
    name[at++] = settings.work_drive[1];
  }
  std::memcpy(name.data() + at, "SORT", 4);
  at += 4;
  for (int place = 3; place >= 0; --place) {
    uint32_t digit = n;
    for (int k = 0; k < place; ++k) digit /= 36;
    name[at++] = kDigits[digit % 36];
  }
  name[at++] = '.';
  name[at++] = settings.user_char;
  name[at++] = '0';
  name[at++] = 'V';
  name[at] = '\0';
  return name;
}

bool spill_files::create(id& file) {
  // 36^4 names; a run that needed more would reuse none of them.
  if (files_.size() >= 36u * 36u * 36u * 36u) return fail(status_, status::kCreateDestination);
  file = static_cast<id>(files_.size());
  files_.emplace_back();
  entry& e = files_.back();
  e.name = name_of(settings_, file);
  if (!e.handle.create(dos_, e.name.data())) return fail(status_, status::kCreateDestination);
  e.present = true;
  return true;
}

bool spill_files::append(id file, const uint8_t* bytes, size_t count) {
  entry& e = files_[file];
  size_t written = 0;
  if (!dos_.write_large(e.handle.get(), bytes, count, written) || written != count)
    return fail(status_, status::kWriteOutput);
  e.size += count;
  return true;
}

bool spill_files::end_writing(id file) {
  if (!files_[file].handle.close()) return fail(status_, status::kCloseMergeDestination);
  return true;
}

bool spill_files::open_for_reading(id file) {
  entry& e = files_[file];
  if (!e.handle.open(dos_, e.name.data(), dos::OpenMode::read_only)) return fail(status_, status::kOpenWorkFile);
  return true;
}

bool spill_files::read(id file, uint64_t position, uint8_t* buffer, size_t count, size_t& got) {
  got = 0;
  if (!dos_.read_large_at(files_[file].handle.get(), position, buffer, count, got) || got > count)
    return fail(status_, status::kReadWorkBlock);
  return true;
}

bool spill_files::remove(id file) {
  entry& e = files_[file];
  if (!e.present) return true;
  const bool closed = e.handle.close();
  if (!closed) return fail(status_, status::kCloseWorkFile);
  if (!dos_.remove(e.name.data())) return fail(status_, status::kDeleteWorkFile);
  e.present = false;
  return true;
}

void spill_files::discard_all() {
  for (entry& e : files_) {
    if (!e.present) continue;
    e.handle = dos::file_handle{};
    dos_.remove(e.name.data());
    e.present = false;
  }
}

size_t spill_files::live() const {
  size_t n = 0;
  for (const entry& e : files_) n += e.present ? 1 : 0;
  return n;
}

}  // namespace engine
