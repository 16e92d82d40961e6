#include "app/text_file.h"

#include <cerrno>
#include <cstring>
#include <memory>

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

// Where the count of lines stands between two blocks: the characters of
// the line begun so far (fewer than capacity) and a CR at the end of the
// last block, which counts only when no LF follows it.
struct text_reader::line_count {
  size_t capacity;
  long lines = 0;
  size_t begun = 0;
  bool held_cr = false;

  // Characters without a line end: every capacity of them is a line.
  void add(size_t characters) {
    const size_t total = begun + characters;
    lines += static_cast<long>(total / capacity);
    begun = total % capacity;
  }
  // Characters and then the line end: the rest of the line in pieces of
  // capacity, the last holding the line end.
  void add_ending(size_t characters) {
    const size_t total = begun + characters + 1;
    lines += static_cast<long>((total + capacity - 1) / capacity);
    begun = 0;
  }
};

void text_reader::count_block(line_count& count, const uint8_t* p, const uint8_t* end) const {
  while (p < end) {
    const auto* lf = static_cast<const uint8_t*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!lf) {
      size_t characters = static_cast<size_t>(end - p) + (count.held_cr ? 1 : 0);
      count.held_cr = end[-1] == kCarriageReturn;
      if (count.held_cr) --characters;
      count.add(characters);
      return;
    }
    size_t characters = static_cast<size_t>(lf - p);
    if (characters > 0) {  // a held CR is a character; the CR right before the LF is not
      if (count.held_cr) ++characters;
      if (lf[-1] == kCarriageReturn) --characters;
    }
    count.held_cr = false;
    count.add_ending(characters);
    p = lf + 1;
  }
}

long text_reader::count_lines(size_t capacity) {
  line_count count{capacity};
  if (pending_ != kEnd) {  // the byte read ahead behind a CR
    const auto b = static_cast<uint8_t>(pending_);
    pending_ = kEnd;
    count_block(count, &b, &b + 1);
  }
  const auto end_byte = static_cast<uint8_t>(kEndOfFileByte);
  auto count_buffered = [&](const uint8_t* p, const uint8_t* end) {
    const auto* stop = static_cast<const uint8_t*>(std::memchr(p, end_byte, static_cast<size_t>(end - p)));
    count_block(count, p, stop ? stop : end);
    if (stop) ended_ = true;
  };
  if (!ended_ && handle_ != 0 && pos_ < fill_) count_buffered(buffer_ + pos_, buffer_ + fill_);
  pos_ = fill_ = 0;
  static constexpr uint16_t kBlock = 32768;
  std::unique_ptr<uint8_t[]> block;
  while (!ended_ && handle_ != 0) {
    if (!block) block = std::make_unique<uint8_t[]>(kBlock);
    uint16_t got = 0;
    if (!dos_.read(handle_, block.get(), kBlock, got)) {
      failed_ = true;
      got = 0;
    }
    if (got == 0) break;
    count_buffered(block.get(), block.get() + got);
  }
  ended_ = true;
  if (count.held_cr) count.add(1);  // a CR at the very end is a character
  return count.lines;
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
  error_ = 0;
  fill_ = 0;
  if (!dos_.may_write(name)) {
    fail(dos_.last_error());
    return false;
  }
  // The one place where the file is started: a temporary made
  // exclusively, without a name where the file system allows it.
  if (dos_.create_temporary(name, handle_)) return true;
  handle_ = 0;
  fail(dos_.last_error());
  return false;
}

void text_writer::fail(int error) {
  if (!failed_ || error_ == 0) error_ = error;
  failed_ = true;
}

void text_writer::flush() {
  if (fill_ == 0 || handle_ == 0) return;
  uint16_t written = 0;
  if (!dos_.write(handle_, buffer_, fill_, written)) fail(dos_.last_error());
  else if (written != fill_) fail(dos_.last_error() != 0 ? dos_.last_error() : ENOSPC);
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
  // A temporary closed without being put in place is dropped: the file
  // keeps its old bytes.
  bool closed = true;
  if (failed_) dos_.close(handle);
  else if (!dos_.commit_temporary(handle, closed)) fail(dos_.last_error());
  return !failed_;
}

void text_writer::discard() {
  if (handle_ != 0) {
    dos_.close(handle_);
    failed_ = true;  // the new bytes were not written
  }
  handle_ = 0;
  fill_ = 0;
}

}  // namespace evaluation
