#include "app/text_file.h"

#include <cerrno>
#include <cstring>

namespace evaluation {

namespace {
constexpr int kCarriageReturn = '\r';
constexpr int kEndOfFileByte = 0x1A;
}  // namespace

bool text_reader::open(const char* name) {
  close();
  ended_ = failed_ = false;
  pending_ = kEnd;
  fill_ = pos_ = 0;
  return dos_.open(name, dos::open_mode::read_only, handle_);
}

void text_reader::close() {
  if (handle_ != 0) dos_.close(handle_);
  handle_ = 0;
}

int text_reader::next_byte() {
  if (ended_ || handle_ == 0) return kEnd;
  if (pos_ == fill_) {
    pos_ = fill_ = 0;
    if (!dos_.read(handle_, buffer_, sizeof buffer_, fill_)) {
      fill_ = 0;
      failed_ = true;
    }
    if (fill_ == 0) {
      ended_ = true;
      return kEnd;
    }
  }
  const int c = buffer_[pos_++];
  if (c == kEndOfFileByte) {
    ended_ = true;
    return kEnd;
  }
  return c;
}

int text_reader::get() {
  int c = pending_;
  pending_ = kEnd;
  if (c == kEnd) c = next_byte();
  if (c != kCarriageReturn) return c;
  const int after = next_byte();
  if (after == '\n') return '\n';
  pending_ = after;
  return c;
}

bool read_text_line(text_reader& in, char* buffer, size_t capacity) {
  std::memset(buffer, 0, capacity + 1);
  size_t used = 0;
  while (used < capacity) {
    const int c = in.get();
    if (c == text_reader::kEnd) {
      std::memset(buffer, 0, used);
      return false;
    }
    buffer[used++] = static_cast<char>(c);
    if (c == '\n') return true;
  }
  return true;
}

bool text_writer::create(const char* name) {
  discard();
  failed_ = false;
  fill_ = 0;
  return create_temporary(name);
}

bool text_writer::create_temporary(const char* name) {
  temporary_ = dos_.create_temporary(name, handle_);
  if (temporary_) return true;
  // A device or a pipe cannot be replaced: it is written in place.
  return dos_.last_error() == ESPIPE && dos_.create(name, handle_);
}

void text_writer::flush() {
  if (fill_ == 0 || handle_ == 0) return;
  uint16_t written = 0;
  if (!dos_.write(handle_, buffer_, fill_, written) || written != fill_) failed_ = true;
  fill_ = 0;
}

void text_writer::write(const char* text, size_t length) {
  if (handle_ == 0) return;
  for (size_t i = 0; i < length; ++i) {
    // Room for the two bytes of a line end.
    if (size_t{fill_} + 2 > sizeof buffer_) flush();
    if (text[i] == '\n') buffer_[fill_++] = static_cast<uint8_t>(kCarriageReturn);
    buffer_[fill_++] = static_cast<uint8_t>(text[i]);
  }
}

bool text_writer::close() {
  if (handle_ == 0) return !failed_;
  flush();
  const uint16_t handle = handle_;
  handle_ = 0;
  if (!temporary_) {
    if (!dos_.close(handle)) failed_ = true;
    return !failed_;
  }
  temporary_ = false;
  // A temporary closed without being put in place is dropped: the file
  // keeps its old bytes.
  bool closed = true;
  if (failed_) dos_.close(handle);
  else if (!dos_.commit_temporary(handle, closed)) failed_ = true;
  return !failed_;
}

void text_writer::discard() {
  if (handle_ != 0) {
    dos_.close(handle_);
    failed_ = true;  // the new bytes were not written
  }
  handle_ = 0;
  temporary_ = false;
  fill_ = 0;
}

}  // namespace evaluation
