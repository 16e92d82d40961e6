/*
 * Turns run events into messages that all pass through one routine, which removes the progress
 * line first, and keeps the interrupt mark in step with that line.
 */
#include "tools/console_listener.h"

#include "platform/interrupt_cleanup.h"
#include "tools/messages.h"

namespace sortrun {

console_listener::console_listener(FILE* out, bool progress, progress_line::clock now)
    : out_(out), line_(out, progress, std::move(now)) {}

console_listener::~console_listener() { clear_line(); }

void console_listener::incomplete_record_dropped(const char* file, uint32_t bytes, bool text_lines) {
  say(dropped_bytes_warning(file, bytes, text_lines));
}

// The mark is read after the update, so it reflects whether a line is shown now.
void console_listener::progress(const engine::run_progress& at) {
  line_.update(at);
  dos::mark_open_line(line_.shown());
}

void console_listener::lines_end_in_lf(const char* file) { say(lf_lines_warning(file)); }

void console_listener::waiting_for_work_files(const char* first, const char* last) {
  say(waiting_message(first, last));
}

void console_listener::waiting_for_a_work_file_set(const char* folder) {
  say(waiting_for_a_set_message(folder));
}

void console_listener::say(const std::string& message) {
  clear_line();
  std::fputs(message.c_str(), out_);
  std::fflush(out_);
}

// The mark drops last: an interrupt between the two steps still finds it set.
void console_listener::clear_line() {
  line_.clear();
  dos::mark_open_line(false);
}

// The listener is not owned and may be null; one that is set must outlive these writes.
void console_services::console_write(const char* text, size_t length) {
  if (listener_) listener_->clear_line();
  dos::posix_services::console_write(text, length);
}

}  // namespace sortrun
