// The DOS services that the engine and the evaluation program call on.
//
// Contract: every file and memory service answers success or failure as a
// bool and never throws. Handles are 16-bit and never 0 (0 means "no file"
// to the engine). Names follow DOS rules on a case-sensitive file system:
//   - open, remove and rename find an existing directory entry whose name
//     matches ignoring letter case;
//   - create truncates an existing file of the same name in any case,
//     otherwise creates the name as written;
//   - a leading drive prefix "X:" stands for the directory named by the
//     environment variable SORTRUN_DRIVE_X when set, else for the current
//     directory; the file itself is named without the prefix.
// Memory is handed out in 16-byte paragraphs from one simulated arena; a
// block is known by its segment number, and address(segment) gives the
// host address of its first byte. Consecutive paragraphs of a block are
// consecutive in host memory, so segment + k addresses paragraph k.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/program_interface.h"

namespace dos {

enum class open_mode : uint8_t { read_only = 0, write_only = 1, read_write = 2 };
enum class seek_from : uint8_t { start = 0, current = 1, end = 2 };

// Offset word of the interrupt vector that the record manager hooks when
// it is resident; any other value means "not resident".
constexpr uint16_t kRecordManagerVectorOffset = 0x33;
constexpr uint8_t kRecordManagerInterrupt = 0x7B;
// Interface identifier that every parameter block carries.
constexpr uint16_t kRecordManagerInterfaceId = 0x6176;

// One call of the record manager: the parameter block of its interface,
// as the engine fills it per operation. The 128-byte position block of an
// open file is passed as two addresses: its 38-byte file-control part and
// its 90-byte current-position part; the record manager keeps its own
// state of the file there between calls.
struct record_manager_call {
  uint16_t operation = 0;
  uint8_t* file_control = nullptr;      // 38 bytes
  uint8_t* current_position = nullptr;  // 90 bytes
  uint8_t* data_buffer = nullptr;
  uint16_t data_length = 0;  // in: buffer size; out: bytes returned
  uint8_t* key_buffer = nullptr;
  uint8_t key_length = 0;
  int8_t key_number = 0;
  uint16_t status = 0;  // out
  uint16_t interface_id = kRecordManagerInterfaceId;
};

// The file a name reaches: an existing file (links followed) by its device
// and inode; a name not there yet by its folder's device and inode (or,
// for a folder that does not exist either, its path) and its name in upper
// case.
struct file_identity {
  bool exists = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  std::string name;  // a name not there yet
  bool operator==(const file_identity&) const = default;
};

// Positional transfers on one open file for a thread other than the one
// that calls the services: a channel touches nothing of the services but
// its file, so that one thread may use it while another calls the
// services. It is valid while the handle it was made for stays open (the
// owner closes the handle only after the channel is done with). read_at
// reads up to count bytes at a position (fewer only at the end of the
// file); write_at writes count bytes at a position, and written below
// count means a full disk. A failure, or a short write, leaves the
// system's error number in error (0 when it gives none): last_error()
// belongs to the services' own thread.
class file_channel {
 public:
  virtual ~file_channel() = default;
  virtual bool read_at(uint64_t position, void* buffer, size_t count, size_t& got, int& error) = 0;
  virtual bool write_at(uint64_t position, const void* buffer, size_t count, size_t& written, int& error) = 0;
  // The file's bytes are of no more use (it is not read again): they may
  // be given up now, on this thread, rather than when the handle closes.
  virtual void drop_contents() {}
};

class services {
 public:
  virtual ~services() = default;

  // Major and minor version of the services (major at least 2 here).
  virtual uint8_t version_major() = 0;

  // Files by handle. Where a file is meant, a name that reaches no
  // regular file (a FIFO, a socket, a device) is refused with
  // kNotRegularFile by open and create, at once and without waiting for
  // a pipe's other end, unless the services were told to take such names
  // (posix_services::take_special_files). A file is meant for every name
  // the engine opens or creates itself (its work files, the header work
  // file, the memory-variable files) and for every name of the
  // evaluation (the competition files, S<n>.t, sorted.w, sorted.m,
  // best.txt and the reports), which lie in a folder others may write.
  // sortrun and the library's entries take the names their callers give
  // (inputs, the collating file, the output) as they are: a pipe to read,
  // /dev/stdout to write.
  virtual bool create(const char* name, uint16_t& handle) = 0;
  virtual bool open(const char* name, open_mode mode, uint16_t& handle) = 0;
  virtual bool read(uint16_t handle, void* buffer, uint16_t count, uint16_t& got) = 0;
  virtual bool write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& written) = 0;
  virtual bool seek(uint16_t handle, seek_from from, int32_t offset, uint32_t& position) = 0;
  virtual bool close(uint16_t handle) = 0;
  virtual bool remove(const char* name) = 0;
  virtual bool rename(const char* from, const char* to) = 0;
  // Random block read for the merge: up to count bytes at a byte position.
  virtual bool read_at(uint16_t handle, uint32_t position, void* buffer, uint16_t count, uint16_t& got) = 0;
  // Large transfers for the temporary files of the merge: up to count bytes
  // at a 64-bit byte position, and count bytes written at the current end
  // of what was written. got or written below count means the end of the
  // file (read) or a full disk (write).
  virtual bool read_large_at(uint16_t handle, uint64_t position, void* buffer, size_t count, size_t& got) = 0;
  virtual bool write_large(uint16_t handle, const void* buffer, size_t count, size_t& written) = 0;
  // A channel for the file of a handle (see file_channel), or null when
  // these services give none (or the handle is not a file): its
  // transfers then go through the calls above, on the services' thread.
  virtual std::unique_ptr<file_channel> channel(uint16_t handle) {
    (void)handle;
    return nullptr;
  }
  // True when both names reach the same file under the name rules above
  // (equal ignoring case, or the same existing file by another spelling:
  // another case, "./", a symbolic or a hard link). A link that points at
  // a file not yet there reaches the name it points at.
  virtual bool same_file(const char* a, const char* b) = 0;
  // What a name reaches, by the same rules: two names reach one file when
  // their identities are equal. For comparing many names, each is resolved
  // once.
  virtual void identify(const char* name, file_identity& identity) = 0;

  // Names the program makes up (work files, the header work file, the
  // memory-variable files, temporaries) are never followed and never
  // truncated. create_new creates the name exclusively, with the
  // permission bits the umask leaves: it fails (EEXIST) when the name is
  // taken by anything in any letter case, a symbolic link included, which
  // is left as it is. examine tells what such a name finds now, links not
  // followed: nothing, a regular file of the runner's own (one a killed
  // run may have left, which the program may remove and make anew), or
  // anything else (a link, a folder, a pipe, a device, another user's
  // file), which the program must leave alone.
  enum class name_use : uint8_t { free, own_file, other };
  virtual bool create_new(const char* name, uint16_t& handle) = 0;
  virtual name_use examine(const char* name) = 0;

  // Files that appear whole. create_temporary makes a new empty file, open
  // for reading and writing, in the folder of the file that `name`
  // reaches (links followed): without any name where the file system
  // allows it, otherwise under a new unpredictable name beside it
  // (".sortrun-<random>.tmp", of a length that fits beside any name;
  // created exclusively, removed on an interrupt, and by any later
  // create_temporary in that folder once its writer is gone). A name the
  // file system cannot take fails here (ENAMETOOLONG), before anything is
  // written. Closing it before commit_temporary drops it. commit_temporary
  // closes it and puts it in place of the file that `name` reached, in
  // one step, so that the file holds either its old or its new bytes; the
  // new file takes the permission bits, owner and group of the file it
  // replaces (owner and group where the runner may set them). closed
  // tells whether the close went well: a failed close (closed false)
  // leaves the old file too. create_temporary fails with ESPIPE when the
  // file that `name` reaches exists and is not a regular file (a device or
  // a pipe): it cannot be replaced, and is written in place (create).
  // may_write is false (EACCES, EROFS) when the
  // file that `name` reaches exists and the runner may not write it.
  // name_fits is false (ENAMETOOLONG) when the last part of the name
  // that `name` reaches is longer than its folder's file system takes,
  // so that a run can refuse an output name before it sorts anything.
  virtual bool create_temporary(const char* name, uint16_t& handle) = 0;
  virtual bool name_fits(const char* name) = 0;
  virtual bool commit_temporary(uint16_t handle, bool& closed) = 0;
  virtual bool may_write(const char* name) = 0;

  // The host folder of the file that `name` reaches (links followed), for
  // messages: an absolute path without the trailing slash.
  virtual void folder_of(const char* name, char* folder, size_t size) = 0;

  // Replacing a file whole by name, for callers that need the
  // temporary's name. temporary_name writes into `temporary` (size bytes)
  // the name of a new file in the folder of the file that `name` reaches
  // (links followed), a name with an unpredictable part that no other
  // process uses (create it with create_new); it writes an empty name when
  // that file exists and is not a regular file (a device or a pipe),
  // which then cannot be replaced and is written in place. replace renames
  // `from` over the file that `to` reaches (an existing file matching it
  // in any letter case, links followed) in one step, so that the file
  // holds either its old or its new bytes, and gives it the permission
  // bits, owner and group of the file it replaces (as commit_temporary).
  virtual bool temporary_name(const char* name, char* temporary, size_t size) = 0;
  virtual bool replace(const char* from, const char* to) = 0;

  // Claims. A claim is held for as long as its handle is open (close()
  // gives it up) and dies with the process that holds it, however that
  // ends. It is named like a file: a folder (drive prefix and path, as for
  // files) and a name compared ignoring case. claim fails while another
  // holder has the same claim (last_error EWOULDBLOCK), unless wait is
  // set: then it waits until the claim is free. Holders in other
  // processes, containers (network or process namespaces) and machines
  // that share the folder exclude each other, as do threads of one
  // process.
  virtual bool claim(const char* name, bool wait, uint16_t& handle) = 0;

  // Scratch files: the files that go when the program is interrupted (see
  // platform/interrupt_cleanup.h). track_scratch records the file that a
  // name reaches now and gives a ticket (never 0); untrack_scratch forgets
  // it. Tracking a name before its file is created, and forgetting it only
  // after the file is gone or renamed, leaves no window in which a file of
  // the run is unknown.
  virtual bool track_scratch(const char* name, uint16_t& ticket) = 0;
  virtual void untrack_scratch(uint16_t ticket) = 0;

  // The system's error number (an errno value) behind the last file call
  // that failed, or that moved fewer bytes than asked because of an error
  // (a full disk); 0 when the services gave none. Meaningful right after
  // such a call: the engine reads it to tell its caller why a file failed.
  virtual int last_error() const = 0;

  // Memory in paragraphs. allocate fails when the request exceeds the
  // largest free block and then reports that block's size in largest.
  virtual bool allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) = 0;
  virtual bool release(uint16_t segment) = 0;
  virtual uint8_t* address(uint16_t segment) = 0;

  // Console.
  virtual void console_write(const char* text, size_t length) = 0;
  virtual void keyboard_flush() = 0;
  virtual void read_key_no_echo() = 0;

  // Command processor: runs a command found on PATH; its result.
  virtual int run_command(const char* command) = 0;

  // Offset word of an interrupt vector (the record manager's resident check).
  virtual uint16_t interrupt_vector_offset(uint8_t interrupt) = 0;
  // One record manager call; only meaningful when it is resident.
  virtual void record_manager(record_manager_call& call) = 0;
};

// The error of a name that reaches no regular file where only a file
// will do (see services::open); beyond the system's error numbers.
constexpr int kNotRegularFile = 0x10000;

// The reason an error number stands for: the system's text, or ours for
// kNotRegularFile.
SORTENGINE_PROGRAM_INTERFACE const char* error_text(int error);

// Default size of the largest free block in paragraphs: the largest block
// for which every record length still fits into ten record chunks.
constexpr uint16_t kDefaultFreeParagraphs = 46561;

// Room for a host path with its terminating zero (temporary names).
constexpr size_t kPathSize = 4096;

// The machine's physical memory in bytes, 0 when it cannot be told.
uint64_t physical_memory_bytes();

// The memory the system could give to programs now without swapping
// (MemAvailable of /proc/meminfo), in bytes; 0 when it cannot be told.
uint64_t available_memory_bytes();

// The CPUs this process may use (its affinity mask and its cgroup's CPU
// quota, see usable_cpus.h), at least 1.
unsigned online_cores();

// The file descriptors the process may still open under its limit
// (RLIMIT_NOFILE less those open now), at least 1; 0 when there is no
// limit or it cannot be told.
unsigned free_descriptors();

}  // namespace dos
