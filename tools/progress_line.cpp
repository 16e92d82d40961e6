/*
 * Keeps the latest reading and merging reports and redraws one terminal line from them. Reports
 * are stored before the checks on drawing, so the words are current even while nothing shows.
 * After a clear, the next update may draw again at once.
 */
#include "tools/progress_line.h"

namespace sortrun {

namespace {
constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kRedraw = std::chrono::milliseconds(100);
}  // namespace

// The start time comes from now_, which must therefore be declared before start_.
progress_line::progress_line(FILE* out, bool on, clock now)
    : out_(out), on_(on), now_(std::move(now)), start_(now_()) {}

std::string progress_line::text() const {
  std::string line = "sortrun: " + std::to_string(reading_.records_read) + " records read, " +
                     std::to_string(reading_.passes) + (reading_.passes == 1 ? " pass" : " passes");
  if (reading_.work_files != 0) line += ", " + std::to_string(reading_.work_files) + " work files";
  if (merge_heard_) {
    line += merging_.final_merge ? "; writing the output: " : "; intermediate merge: ";
    line += std::to_string(merging_.merged) + " of " + std::to_string(merging_.to_merge) + " records";
    // The percentage is cut, not rounded: 999 of 1000 shows 99%. A total of 0 would divide by
    // zero.
    if (merging_.to_merge != 0)
      line +=
          " (" + std::to_string(static_cast<unsigned>(100.0 * merging_.merged / merging_.to_merge)) + "%)";
  }
  return line;
}

void progress_line::update(const engine::run_progress& at) {
  if (at.at == engine::run_progress::stage::reading) {
    reading_ = at;
    merge_heard_ = false;
  } else {
    merging_ = at;
    merge_heard_ = true;
  }
  if (!on_) return;
  const auto now = now_();
  if (now - start_ < kQuietStart) return;
  if (shown_ && now - drawn_ < kRedraw) return;
  // The escape sequence erases what a longer earlier line left behind.
  std::fprintf(out_, "\r%s\033[K", text().c_str());
  std::fflush(out_);
  drawn_ = now;
  shown_ = true;
}

void progress_line::clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", out_);
  std::fflush(out_);
  shown_ = false;
}

}  // namespace sortrun
