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
// are. Output is buffered; close() flushes it and tells whether every byte
// reached the file.
#pragma once

#include <cstddef>
#include <cstdint>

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
  ~text_writer() { close(); }
  text_writer(const text_writer&) = delete;
  text_writer& operator=(const text_writer&) = delete;

  // Creates (or truncates) the file.
  bool create(const char* name);
  void write(const char* text, size_t length);
  // Flushes and closes; false when any write or the close failed. A second
  // call returns the same answer.
  bool close();

 private:
  void flush();

  dos::services& dos_;
  uint16_t handle_ = 0;
  bool failed_ = false;
  uint16_t fill_ = 0;
  uint8_t buffer_[512] = {};
};

}  // namespace evaluation
