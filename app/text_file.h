// Text-mode files over the DOS services, read and written the way the DOS C
// runtime does in text mode.
//
// Reading: CR LF comes back as one '\n'; any other CR stays a CR; the byte
// 1Ah ends the file, and so does a failing read. read_text_line fills a
// zeroed buffer character by character up to and including '\n', or until
// the buffer's capacity is reached (the rest of a longer line is then the
// next line). When the end of the file is met inside a line, that partial
// line is dropped: only complete lines are handed out.
//
// Writing: every '\n' goes to the file as CR LF; all other bytes as they
// are. Output is buffered into a temporary file beside the file, which
// close() renames over it once every byte is written: the file
// holds its old bytes or all of its new ones, never a part, also when the
// program is stopped. Only a regular file (or a name not there yet) is
// written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos.h"

namespace evaluation {

class text_reader {
 public:
  static constexpr int kEnd = -1;

  explicit text_reader(dos::services& services) : dos_(services) {}
  ~text_reader() { close(); }
  text_reader(const text_reader&) = delete;
  text_reader& operator=(const text_reader&) = delete;

  // Opens an existing file for reading (DOS name rules).
  bool open(const char* name);
  // The next character after the text-mode translation, or kEnd.
  int get();
  void close();
  // True when the end came from a failing read rather than from the file.
  bool failed() const { return failed_; }
  // The number of lines read_text_line would still hand out with this
  // capacity, reading on to the end of the file: the same text-mode rules
  // (CR LF is one line end, 1Ah or a failing read ends the file, a line of
  // more than `capacity` characters counts once per `capacity` of them, a
  // last partial line not at all), but in blocks, with memchr for the line
  // ends. The reader is at its end afterwards.
  long count_lines(size_t capacity);

 private:
  int next_byte();
  struct line_count;
  void count_block(line_count& count, const uint8_t* p, const uint8_t* end) const;

  dos::services& dos_;
  uint16_t handle_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  int pending_ = kEnd;  // a byte read ahead behind a CR
  uint16_t fill_ = 0;
  uint16_t pos_ = 0;
  uint8_t buffer_[512] = {};
};

// Reads one line into buffer[0..capacity) (buffer must hold capacity + 1
// bytes; all of them are zeroed first, so the text is always
// NUL-terminated). True for a complete line; false at the end of the file,
// a partial line then being dropped.
bool read_text_line(text_reader& in, char* buffer, size_t capacity);

class text_writer {
 public:
  explicit text_writer(dos::services& services) : dos_(services) {}
  ~text_writer() { discard(); }
  text_writer(const text_writer&) = delete;
  text_writer& operator=(const text_writer&) = delete;

  // Starts the file: the bytes go to a new temporary file beside the file
  // that name reaches (a link followed), known to the clean-up on
  // interrupt. A file there that the runner may not write (as a shell
  // would judge it) and a name that reaches something other than a
  // regular file (a device, a pipe, a folder) are refused. False when the
  // file cannot be started; nothing has changed then.
  bool create(const char* name);
  void write(const char* text, size_t length);
  // Flushes and closes the temporary file and renames it over the file in
  // one step: the file then holds all of the new bytes. False when any
  // write, the close or the rename failed; the temporary file is then
  // removed and the file keeps the bytes it had. A second call returns
  // the same answer.
  bool close();
  // Gives the new bytes up: the temporary file is removed, the file keeps
  // what it had (a file written in place keeps what was written). Also
  // what the destructor does with a file that was not closed. close()
  // then answers false.
  void discard();
  // The system's error number behind the first failure (ESPIPE for a name
  // that reaches no regular file); 0 when there was none or the services
  // gave none (a write that came back short without one).
  int error() const { return error_; }

 private:
  void flush();
  // Marks the writer failed, keeping the error number of the first failure.
  void fail(int error);

  dos::services& dos_;
  uint16_t handle_ = 0;  // the temporary file, put in place by close(); 0 when none
  bool failed_ = false;
  int error_ = 0;
  uint16_t fill_ = 0;
  uint8_t buffer_[512] = {};
};

}  // namespace evaluation
