// console_listener: what sortrun hears from the engine while a run goes
// on, on standard error: the progress line (progress_line.h), and the
// warnings. The progress line is a line without its end, so it is cleared
// before anything else is printed: before a warning, before a message of
// the program (say), at the end of the run, and, through the mark that
// the interrupt handler reads (interrupt_cleanup.h), before the line of a
// Ctrl-C. console_services does the same for what the engine itself
// writes on the console (the diskette prompt, the error line of the
// memory-variable files).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/run_options.h"
#include "platform/posix_dos.h"
#include "tools/progress_line.h"

namespace sortrun {

class console_listener : public engine::run_listener {
 public:
  // out: standard error; progress: whether the progress line may show.
  console_listener(FILE* out, bool progress, progress_line::clock now = std::chrono::steady_clock::now);
  ~console_listener() override;
  console_listener(const console_listener&) = delete;
  console_listener& operator=(const console_listener&) = delete;

  void incomplete_record_dropped(const char* file, uint32_t bytes, bool text_lines) override;
  void progress(const engine::run_progress& at) override;
  void waiting_for_work_files(const char* first, const char* last) override;
  void waiting_for_a_work_file_set(const char* folder) override;
  void lines_end_in_lf(const char* file) override;
  // A message of the program's own (lines that end in LF), after the line.
  void say(const std::string& message);
  // Removes the line when it is shown, before output of another kind.
  void clear_line();
  // The run is over: the line goes.
  void finish() { clear_line(); }

 private:
  FILE* out_;
  progress_line line_;
};

// The system's services of a sortrun run, whose console output comes
// after the progress line of the listener (once it is given) is cleared.
class console_services : public dos::posix_services {
 public:
  using dos::posix_services::posix_services;
  void clear_before_console(console_listener* listener) { listener_ = listener; }
  void console_write(const char* text, size_t length) override;

 private:
  console_listener* listener_ = nullptr;
};

}  // namespace sortrun
