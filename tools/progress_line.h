// progress_line: one line on a terminal that tells how a long run stands:
// records read, passes and work files, then how far an intermediate merge
// has come, and the writing of the output by the final merge (records
// written of the total, with a percentage). It shows
// nothing during the first second of a run, nothing when it is off (not a
// terminal, --quiet), redraws at most ten times a second, and is cleared
// when the run ends or before another message is printed.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/core/run_options.h"

namespace sortrun {

class progress_line {
 public:
  using clock = std::function<std::chrono::steady_clock::time_point()>;

  // out: where the line goes (standard error); on: whether it may show.
  progress_line(FILE* out, bool on, clock now = std::chrono::steady_clock::now);

  void update(const engine::run_progress& at);
  // Removes the line when it is shown (before a message, at the end).
  void clear();
  bool shown() const { return shown_; }

  // The words of the line for the state heard so far.
  std::string text() const;

 private:
  FILE* out_;
  bool on_;
  clock now_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point drawn_{};
  bool shown_ = false;
  engine::run_progress reading_;
  engine::run_progress merging_;
  bool merge_heard_ = false;
};

}  // namespace sortrun
