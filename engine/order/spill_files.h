// spill_files: the temporary files of a run's merge, and nothing else.
//
// Sorted runs that do not fit the run's real-memory budget are written to
// temporary files in the claimed work folder (the folder that WORK names,
// else the current one). Their names come from the run's work claim
// (SORTcnnn.TMP with the claimed character, passing over any name that
// reaches an input or the output), so no other run uses them at the same
// time. A file is created exclusively (never through a link; a name that
// something else holds is passed over for the next) for reading and
// writing, and its name removed at once: it lives on through its handle, the name is tracked for removal
// on an interrupt only between the create and that removal, and a killed
// run leaves nothing behind. A name that cannot be removed stays tracked
// and registered here; discard_all(), and the destructor, close every file
// and remove such names, without a report.
//
// Every call answers false on failure and keeps the first failure's code
// (failure()), the code of the same failure of a work file: 210 a file
// cannot be created (or its name cannot be had), 240 a write fails or
// comes back short (disk full), 313 a read fails, 312 the name cannot be
// removed, 311 closing a file fails. A failed create or write also keeps
// the folder and the system's reason (merge_temporary). The schedule turns
// the failure into the run's status. Every call runs on the run's own
// thread (the DOS services are not shared between threads). A merge on a
// worker reads and writes a file through its channel instead
// (dos::file_channel, made here on the run's thread), which stays valid
// until the file is removed; when the worker is done, its owner records
// what it wrote (wrote()) or how its write failed (write_failed()), which
// becomes the failure here as if the write had been made through
// append().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/run_context.h"
#include "engine/core/run_status.h"
#include "engine/core/settings.h"
#include "engine/core/work_claim.h"
#include "engine/core/work_files.h"
#include "platform/dos.h"
#include "platform/file_handle.h"

namespace engine {

class spill_files {
 public:
  using id = uint32_t;

  spill_files(const run_context& run, const run_settings& settings, work_claim& claim)
      : run_(run), dos_(run.dos), settings_(settings), claim_(claim) {}
  ~spill_files() { discard_all(); }
  spill_files(const spill_files&) = delete;
  spill_files& operator=(const spill_files&) = delete;

  // A new empty file, open for writing and reading.
  bool create(id& file);
  // Appends count bytes behind what was written.
  bool append(id file, const uint8_t* bytes, size_t count);
  // Up to count bytes at position (fewer only at the end of the file).
  bool read(id file, uint64_t position, uint8_t* buffer, size_t count, size_t& got);
  // Closes a file, which goes with its handle; it is no longer registered.
  bool remove(id file);
  // Bytes written to a file.
  uint64_t size(id file) const { return files_[file].size; }
  // The file's channel for a worker, or null when the services give none
  // (its transfers then stay on the run's thread).
  dos::file_channel* channel(id file);
  // A worker wrote bytes behind what was written.
  void wrote(id file, uint64_t bytes) { files_[file].size += bytes; }
  // A worker's write failed (or came back short) with the system's
  // reason error (0: none given, a full disk): false, 240 as for append.
  bool write_failed(id file, int error);

  // Removes every registered file, ignoring failures.
  void discard_all();
  // The first failure, with its facts; code 0 while there is none.
  const run_status& failure() const { return failure_; }

 private:
  struct entry {
    file_name name{};
    dos::file_handle handle;
    std::unique_ptr<dos::file_channel> channel;
    uint64_t size = 0;
    bool present = false;  // created and not yet closed for good
    bool named = false;    // its name is still there (its removal failed)
  };

  const run_context& run_;
  dos::services& dos_;
  const run_settings& settings_;
  work_claim& claim_;
  run_status failure_;
  std::vector<entry> files_;

  bool fail(uint16_t code) { return engine::fail(failure_, code); }
};

}  // namespace engine
