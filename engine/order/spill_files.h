// spill_files: the temporary files of a run's merge, and nothing else.
//
// Sorted runs that do not fit the run's real-memory budget are written to
// temporary files in the work drive's folder (the folder that WORK names,
// else the current one), named [drive]SORTnnnn.U0V: nnnn counts the files
// of the run in base 36, U is the USER character ("0" without USER); V
// is no suffix of a work file, so no name here is ever a work file's. Every
// file is registered from its creation to its removal; discard_all(), and
// the destructor, remove whatever is still registered, without a report,
// so that a run that fails leaves no temporary file behind.
//
// Failures carry the codes of the same failure of a work file: 210 a file
// cannot be created, 240 a write fails or comes back short (disk full),
// 231 closing a written file fails, 229 one cannot be opened to be read,
// 313 a read fails, 311 closing after reading fails, 312 the removal fails.
// Every call runs on the caller's thread (the DOS services are not shared
// between threads).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/run_status.h"
#include "engine/settings.h"
#include "engine/work_files.h"
#include "platform/dos.h"
#include "platform/file_handle.h"

namespace engine {

class spill_files {
 public:
  using id = uint32_t;

  spill_files(dos::Dos& dos, const run_settings& settings, run_status& status)
      : dos_(dos), settings_(settings), status_(status) {}
  ~spill_files() { discard_all(); }
  spill_files(const spill_files&) = delete;
  spill_files& operator=(const spill_files&) = delete;

  // A new empty file, open for writing.
  bool create(id& file);
  // Appends count bytes behind what was written.
  bool append(id file, const uint8_t* bytes, size_t count);
  // Closes a file after its last append.
  bool end_writing(id file);
  // Opens a written file for reading.
  bool open_for_reading(id file);
  // Up to count bytes at position (fewer only at the end of the file).
  bool read(id file, uint64_t position, uint8_t* buffer, size_t count, size_t& got);
  // Closes (when open) and deletes a file; it is no longer registered.
  bool remove(id file);
  // Bytes written to a file.
  uint64_t size(id file) const { return files_[file].size; }

  // Removes every registered file, ignoring failures.
  void discard_all();
  // Files registered now.
  size_t live() const;
  // The run's status, which every failure here sets.
  run_status& status() { return status_; }

  // The name of the n-th file of a run (0-based).
  static work_file_name name_of(const run_settings& settings, uint32_t n);

 private:
  struct entry {
    work_file_name name{};
    dos::file_handle handle;
    uint64_t size = 0;
    bool present = false;  // created and not yet removed
  };

  dos::Dos& dos_;
  const run_settings& settings_;
  run_status& status_;
  std::vector<entry> files_;
};

}  // namespace engine
