#include "app/console.h"

#include <sys/stat.h>

#include <cstdio>

namespace evaluation {

namespace {

std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

// Both streams lead to one file: the same terminal, or one file or pipe
// that both were sent to. A stream without a descriptor (a string
// stream) shares with nothing.
bool same_file(std::FILE* a, std::FILE* b) {
  const int fa = fileno(a);
  const int fb = fileno(b);
  if (fa < 0 || fb < 0) return false;
  struct stat sa = {}, sb = {};
  if (fstat(fa, &sa) != 0 || fstat(fb, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

void closing_summary::left_out(const std::string& what) { left_out_.push_back(what); }

void closing_summary::warned(const std::string& what) { warned_.push_back(what); }

void closing_summary::kept_old(const std::string& file) { kept_.push_back(file); }

void closing_summary::best_txt_new(bool is_new) { best_txt_ = is_new ? 1 : 0; }

bool closing_summary::empty() const {
  return left_out_.empty() && warned_.empty() && kept_.empty() && best_txt_ != 0;
}

std::vector<std::string> closing_summary::lines() const {
  std::vector<std::string> lines;
  if (empty()) return lines;
  std::string what;
  if (!left_out_.empty()) what = "left out: " + joined(left_out_, ", ");
  if (!warned_.empty()) what += (what.empty() ? "" : "; ") + ("warnings: " + joined(warned_, ", "));
  if (!what.empty()) lines.push_back("in short: " + what);
  std::string files;
  if (best_txt_ == 1) files = "best.txt is new";
  if (best_txt_ == 0) files = "best.txt is the old one, not this evaluation's ranking";
  if (!kept_.empty())
    files +=
        std::string(files.empty() ? "" : "; ") + "not written, left as they were: " + joined(kept_, ", ");
  if (!files.empty()) lines.push_back(files);
  return lines;
}

console::console(std::FILE* screen, std::FILE* diagnostics)
    : screen_(screen), diagnostics_(diagnostics), shared_(same_file(screen, diagnostics)) {
  cookie_io_functions_t functions = {};
  functions.write = &console::on_write;
  tracked_ = fopencookie(this, "w", functions);
  // Unbuffered: each write reaches the caller's stream (and this
  // console's idea of the last byte) before the call returns.
  if (tracked_) std::setvbuf(tracked_, nullptr, _IONBF, 0);
}

console::~console() {
  if (tracked_) std::fclose(tracked_);
}

ssize_t console::on_write(void* self, const char* bytes, size_t size) {
  auto* c = static_cast<console*>(self);
  if (size == 0) return 0;
  const size_t written = std::fwrite(bytes, 1, size, c->screen_);
  if (written > 0) c->line_open_ = bytes[written - 1] != '\n';
  // A short write is an error of the stream; the caller's stream keeps it.
  return written == size ? static_cast<ssize_t>(written) : -1;
}

void console::message(const std::string& text) {
  std::fflush(screen());
  std::fflush(screen_);
  if (shared_ && line_open_) std::fputc('\n', diagnostics_);
  // The screen's line was ended where the reader sees both streams; the
  // next screen line starts with its own line end.
  line_open_ = line_open_ && !shared_;
  std::fprintf(diagnostics_, "evaluate: %s\n", text.c_str());
  std::fflush(diagnostics_);
}

void console::end_screen() {
  if (line_open_) std::fputc('\n', screen());
  std::fflush(screen());
  std::fflush(screen_);
}

void console::finish(const closing_summary& summary) {
  end_screen();
  for (const std::string& line : summary.lines()) message(line);
}

}  // namespace evaluation
