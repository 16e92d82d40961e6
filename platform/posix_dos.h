// The DOS services on a POSIX system.
//
// Files are POSIX descriptors behind 16-bit handles (from 5 on, as DOS
// keeps 0 to 4 for its standard devices). Names are resolved by the DOS
// rules of dos.h. Memory is one arena of the configured free paragraphs,
// handed out first-fit; segments start at kArenaBase.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace dos {

// The host path that a DOS name stands for. For an existing entry that
// matches ignoring case, that entry; otherwise the name as written (with
// the drive prefix resolved).
std::string resolve_name(const char* name);

class PosixDos : public Dos {
 public:
  static constexpr uint16_t kArenaBase = 0x0800;

  // free_paragraphs: size of the arena; by default the setting
  // SORTRUN_FREE_PARAGRAPHS (an invalid setting gives the default).
  PosixDos();
  explicit PosixDos(uint16_t free_paragraphs);
  ~PosixDos() override;
  PosixDos(const PosixDos&) = delete;
  PosixDos& operator=(const PosixDos&) = delete;

  uint8_t version_major() override { return 5; }
  bool create(const char* name, uint16_t& handle) override;
  bool open(const char* name, OpenMode mode, uint16_t& handle) override;
  bool read(uint16_t handle, void* buffer, uint16_t count, uint16_t& got) override;
  bool write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& written) override;
  bool seek(uint16_t handle, SeekFrom from, int32_t offset, uint32_t& position) override;
  bool close(uint16_t handle) override;
  bool remove(const char* name) override;
  bool rename(const char* from, const char* to) override;
  bool read_at(uint16_t handle, uint32_t position, void* buffer, uint16_t count,
               uint16_t& got) override;
  bool read_large_at(uint16_t handle, uint64_t position, void* buffer, size_t count, size_t& got) override;
  bool write_large(uint16_t handle, const void* buffer, size_t count, size_t& written) override;
  bool same_file(const char* a, const char* b) override;

  bool allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) override;
  bool release(uint16_t segment) override;
  uint8_t* address(uint16_t segment) override;

  void console_write(const char* text, size_t length) override;
  void keyboard_flush() override;
  void read_key_no_echo() override;
  int run_command(const char* command) override;
  uint16_t interrupt_vector_offset(uint8_t) override { return 0; }
  void record_manager(RecordManagerCall& call) override { call.status = 20; }

 private:
  struct block {
    uint16_t segment;
    uint16_t paragraphs;
  };
  int descriptor(uint16_t handle) const;
  uint16_t largest_free() const;

  uint16_t free_paragraphs_;
  std::vector<uint8_t> arena_;
  std::vector<block> blocks_;  // sorted by segment
  std::vector<int> fds_;       // index = handle - 5; -1 free
};

}  // namespace dos
