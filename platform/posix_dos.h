// The DOS services on a POSIX system.
//
// Files are POSIX descriptors behind 16-bit handles (from 5 on, as DOS
// keeps 0 to 4 for its standard devices). Names are resolved by the DOS
// rules of dos.h. A claim is a lock that the file system keeps on a lock
// file in the claimed folder (see claim() in posix_claims.cpp); its handle
// is a handle like a file's. A temporary (create_temporary) is an unnamed
// file (O_TMPFILE) where the file system has them, else a file in a
// folder of the runner's own that no one else may enter; see
// posix_temporaries.cpp. Memory is one arena of the configured
// free paragraphs, handed out first-fit; segments start at kArenaBase.
// last_error() is the errno of the last file call that failed.
//
// Standard streams, when map_dash_to_standard_streams() asked for them:
// the name "-" opened for reading is standard input (copied at its first
// open into an unnamed or at once unlinked file in TMPDIR, default /tmp,
// which every open of "-" then reads
// from its start); "-" created is standard output, a stream: writes pass
// straight through, seek(current, 0) tells the bytes written so far, and
// every other seek and every read fails. The console then writes to
// standard error, when standard output may carry the data
// (console_to_standard_error).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/program_interface.h"

namespace dos {

// The host path that a DOS name stands for. For an existing entry that
// matches ignoring case, that entry; otherwise the name as written (with
// the drive prefix resolved).
SORTENGINE_PROGRAM_INTERFACE std::string resolve_name(const char* name);

// The host path of the file that a DOS name reaches: resolve_name, then
// symbolic links followed (also a link to a file that is not there yet).
SORTENGINE_PROGRAM_INTERFACE std::string final_path(const char* name);

// A folder made for one temporary's name beside its target, that only
// the runner may enter: open as fd (which holds a lock on it while it
// lives), its name in the target's folder, its scratch entry.
struct private_folder {
  int fd = -1;
  std::string name;
  uint16_t ticket = 0;
};

class SORTENGINE_PROGRAM_INTERFACE posix_services : public services {
 public:
  static constexpr uint16_t kArenaBase = 0x0800;

  // free_paragraphs: size of the arena; by default kDefaultFreeParagraphs
  // (the programs read SORTRUN_FREE_PARAGRAPHS, see the engine's
  // run_options_environment.h).
  posix_services();
  explicit posix_services(uint16_t free_paragraphs);
  ~posix_services() override;
  posix_services(const posix_services&) = delete;
  posix_services& operator=(const posix_services&) = delete;

  // The name "-" stands for standard input and standard output.
  void map_dash_to_standard_streams(bool on = true) { dash_is_standard_stream_ = on; }
  // Temporaries without a name (O_TMPFILE) where the file system has
  // them (the default); off, every temporary gets an exclusive random name
  // at once, as on file systems without them (tests).
  void use_unnamed_temporaries(bool on) { unnamed_temporaries_ = on; }
  // Names that reach a FIFO, a socket or a device are opened and created
  // as they are (reading a pipe may then wait for its writer); off (the
  // default), they are refused with kNotRegularFile (see dos.h).
  void take_special_files(bool on = true) { special_files_ = on; }
  // The console (prompts, the error line of the memory-variable files)
  // writes to standard error instead of standard output.
  void console_to_standard_error(bool on = true) { console_fd_ = on ? 2 : 1; }

  uint8_t version_major() override { return 5; }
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
  std::unique_ptr<file_channel> channel(uint16_t handle) override;
  bool same_file(const char* a, const char* b) override;
  int last_error() const override { return last_error_; }
  void identify(const char* name, file_identity& identity) override;
  bool create_new(const char* name, uint16_t& handle) override;
  name_use examine(const char* name) override;
  bool create_temporary(const char* name, uint16_t& handle) override;
  bool commit_temporary(uint16_t handle, bool& closed) override;
  bool name_fits(const char* name) override;
  bool may_write(const char* name) override;
  void folder_of(const char* name, char* folder, size_t size) override;
  bool temporary_name(const char* name, char* temporary, size_t size) override;
  bool replace(const char* from, const char* to) override;
  bool claim(const char* name, bool wait, uint16_t& handle) override;
  bool track_scratch(const char* name, uint16_t& ticket) override;
  void untrack_scratch(uint16_t ticket) override;

  bool allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) override;
  bool release(uint16_t segment) override;
  uint8_t* address(uint16_t segment) override;

  void console_write(const char* text, size_t length) override;
  void keyboard_flush() override;
  void read_key_no_echo() override;
  int run_command(const char* command) override;
  uint16_t interrupt_vector_offset(uint8_t) override { return 0; }
  void record_manager(record_manager_call& call) override { call.status = 20; }

 private:
  struct block {
    uint16_t segment;
    uint16_t paragraphs;
  };
  struct open_file {
    int fd = -1;                   // -1: the handle is free
    bool stream = false;           // standard output: written in order, never moved
    uint32_t stream_position = 0;  // bytes written to the stream
    // A temporary: the file it replaces (target, and its last name in
    // base), the folder they lie in (folder, a descriptor every step by
    // name goes through) and its own name (path, in the private folder
    // own; empty while it has none); a claim: its lock file (path).
    // ticket: the scratch entry of the name.
    bool temporary = false;
    std::string target;
    std::string base;
    int folder = -1;
    private_folder own;
    std::string path;
    bool lock = false;
    uint16_t ticket = 0;
  };
  open_file* file_of(uint16_t handle);
  bool keep(int fd, bool stream, uint16_t& handle);
  // Reads until count bytes, the end of the file or an error: at position,
  // or from the file's own position when there is none. got holds the
  // bytes read, also when the read fails.
  bool read_fully(uint16_t handle, std::optional<uint64_t> position, void* buffer, size_t count, size_t& got);
  bool failed(int error);
  // Opens a host path with flags, refusing (unless special files are
  // taken) anything but a regular file or a folder without blocking.
  int open_file_at(const std::string& path, int flags, mode_t mode);
  bool is_stream_name(const char* name) const;
  bool open_standard_input(uint16_t& handle);
  // Gives an unnamed temporary (through `hold`, a descriptor of it) a
  // name in a private folder beside its target.
  bool name_temporary(open_file& f, int hold);
  // Removes a temporary's name and its private folder, if it has them.
  void drop_temporary_names(open_file& f);
  // Puts a closed temporary (still open as `hold`) in place of its target.
  bool put_in_place(open_file& f, int hold, bool replacing);
  // Closes a handle's descriptor and lets go of what it stands for: the
  // lock file of a claim, the name of a temporary not committed.
  int close_file(open_file& f);
  uint16_t largest_free() const;

  uint16_t free_paragraphs_;
  std::vector<uint8_t> arena_;
  std::vector<block> blocks_;     // sorted by segment
  std::vector<open_file> files_;  // index = handle - 5
  int last_error_ = 0;
  bool dash_is_standard_stream_ = false;
  int spool_fd_ = -1;  // the copy of standard input, once "-" was opened
  int console_fd_ = 1;
  bool unnamed_temporaries_ = true;
  bool special_files_ = false;
};

}  // namespace dos
