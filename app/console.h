// The evaluation's two console streams and what it says on them.
//
// The screen (standard output) carries the program's own lines: the runs'
// counts and status codes and the ranking. Those lines start with their
// line end and do not end with one, so the screen's last line is usually
// open. Messages go to the diagnostics (standard error), one line each,
// "evaluate: <text>". When both streams reach the same file (the same
// terminal, or one file or pipe for both), a message written while the
// screen's line is open would run into it; the console therefore first
// ends that line, on the diagnostics stream, so that the screen's bytes
// stay exactly the program's. To know whether the line is open, the
// screen is handed out as a stream of its own that passes every byte on
// at once and remembers the last one.
//
// At the end, finish() gives the screen its final line end and, when
// anything was left out, warned about or kept old, repeats it in a closing
// summary of one or two lines, so that it is not lost above a long
// ranking. Any step of the evaluation adds to the summary through
// left_out(), warned() and kept_old(), and says whether best.txt took the
// new ranking through best_txt_new().
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace evaluation {

class closing_summary {
 public:
  // Something that is not in the ranking: "competition 9", "12 records
  // of WKN3.dbf".
  void left_out(const std::string& what);
  // Something ranked that the organiser should look at.
  void warned(const std::string& what);
  // A file this evaluation meant to write and did not: it is left as it
  // was (or not there).
  void kept_old(const std::string& file);
  // Whether best.txt holds this evaluation's ranking; not said at all
  // when the ranking stage never came to best.txt.
  void best_txt_new(bool is_new);

  // True when there is nothing to repeat: nothing left out, no warning,
  // no file kept old.
  bool empty() const;
  // The summary's lines, without "evaluate: " and line ends: what was
  // left out and warned about, then what happened to the files. None when
  // empty().
  std::vector<std::string> lines() const;

  const std::vector<std::string>& losses() const { return left_out_; }
  const std::vector<std::string>& warnings() const { return warned_; }
  const std::vector<std::string>& kept() const { return kept_; }

 private:
  std::vector<std::string> left_out_;
  std::vector<std::string> warned_;
  std::vector<std::string> kept_;
  int best_txt_ = -1;  // -1 not said, 0 old, 1 new
};

class console {
 public:
  // screen and diagnostics stay the caller's; the console neither closes
  // them nor takes their buffering.
  console(std::FILE* screen, std::FILE* diagnostics);
  ~console();
  console(const console&) = delete;
  console& operator=(const console&) = delete;

  // The stream to write the screen's lines to: every byte goes on to the
  // caller's screen stream as it is written.
  std::FILE* screen() const { return tracked_ ? tracked_ : screen_; }
  std::FILE* diagnostics() const { return diagnostics_; }

  // "evaluate: <text>" and a line end on the diagnostics stream, at the
  // start of a line.
  void message(const std::string& text);
  // Ends the screen's open line, if any, on the screen itself.
  void end_screen();
  // end_screen(), then the summary's lines as messages.
  void finish(const closing_summary& summary);

  // True when the line the reader sees last is the screen's and open: the
  // screen's last byte is not a line end, and no message has ended the
  // line since (where both streams reach one file).
  bool screen_line_open() const { return line_open_; }
  // True when both streams reach the same file.
  bool shared() const { return shared_; }

 private:
  static ssize_t on_write(void* self, const char* bytes, size_t size);

  std::FILE* screen_;
  std::FILE* diagnostics_;
  std::FILE* tracked_ = nullptr;
  bool shared_ = false;
  bool line_open_ = false;
};

}  // namespace evaluation
