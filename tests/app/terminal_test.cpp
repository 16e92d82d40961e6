// The evaluation on a terminal: standard output and standard error on one
// pseudo-terminal, as an organiser runs it. Every message starts at the
// first column, the screen's bytes are the program's own with one line
// end at the end, and what was left out or warned about is repeated at
// the bottom.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "app/console.h"
#include "tests/app/season_fixture.h"

namespace {

using app_testing::printable;
using app_testing::program_result;
using app_testing::split;
using testing_support::read_file;

std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  size_t start = 0;
  while ((start = text.find_first_not_of(' ', start)) != std::string::npos) {
    const size_t end = text.find(' ', start);
    words.push_back(text.substr(start, end - start));
    start = end;
  }
  return words;
}

struct terminal_result {
  bool started = false;  // a pseudo-terminal could be had
  int code = -1;
  std::string text;  // what the terminal shows, CR LF read as LF
};

// Runs evaluate here with stdin, stdout and stderr on one pseudo-terminal.
terminal_result run_on_terminal(const std::string& args) {
  std::vector<std::string> argv_text = {testing_support::program("evaluate")};
  for (const std::string& arg : split_words(args)) argv_text.push_back(arg);
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  terminal_result result;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return result;
  result.started = true;
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::string raw;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) raw.append(buffer, static_cast<size_t>(n));
    else if (n < 0 && errno == EINTR) continue;
    else break;  // EIO once the program has closed the terminal
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  for (size_t i = 0; i < raw.size(); ++i)
    if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) result.text += raw[i];
  return result;
}

// The lines that are not messages, empty ones left out.
std::vector<std::string> screen_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string& line : split(text))
    if (!line.empty() && line.rfind("evaluate: ", 0) != 0) lines.push_back(line);
  return lines;
}

class Terminal : public app_testing::SeasonDir {};

TEST_F(Terminal, MessagesStartAtTheFirstColumnAndTheSummaryComesLast) {
  const struct {
    const char* name;
    const char* args;
    const char* missing;  // a competition file taken away, or null
    int code;
    // The closing summary, its lines in order; none for a clean season.
    std::vector<std::string> summary;
  } cases[] = {
      {"a clean season", "--season 2001", nullptr, 0, {}},
      {"a competition missing",
       "",
       "WKN9.dbf",
       1,
       {"evaluate: in short: left out: competition 9", "evaluate: best.txt is new"}},
      {"athletes born after the season, warned behind the ranking",
       "--season 1995",
       nullptr,
       0,
       {"evaluate: in short: warnings: 4 athletes born after the season year", "evaluate: best.txt is new"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.missing) std::filesystem::remove(c.missing);
    // The same evaluation with the streams apart: the screen's own bytes.
    const program_result apart = evaluate(c.args);
    ASSERT_EQ(apart.code, c.code) << apart.err;
    ASSERT_FALSE(apart.out.empty());
    EXPECT_EQ(apart.out.back(), '\n') << "the screen ends with a line end";
    EXPECT_EQ(apart.out.find("evaluate: "), std::string::npos);

    const terminal_result shown = run_on_terminal(c.args);
    if (!shown.started) GTEST_SKIP() << "no pseudo-terminal to be had here";
    EXPECT_EQ(shown.code, c.code) << shown.text;
    const std::string& text = shown.text;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the prompt starts on a line of its own";
    // Every message at the start of a line.
    size_t messages = 0;
    for (size_t at = text.find("evaluate: "); at != std::string::npos; at = text.find("evaluate: ", at + 1)) {
      ++messages;
      EXPECT_TRUE(at == 0 || text[at - 1] == '\n') << printable(text.substr(at >= 60 ? at - 60 : 0, 120));
    }
    EXPECT_EQ(messages, split(apart.err).size() - 1) << "every message of standard error, and no other";
    // The terminal shows the screen's lines as they are, messages aside.
    EXPECT_EQ(screen_lines(text), screen_lines(apart.out));
    // The summary closes the text.
    const std::vector<std::string> lines = split(text.substr(0, text.size() - 1));
    ASSERT_GE(lines.size(), c.summary.size());
    const std::vector<std::string> last(lines.end() - static_cast<long>(c.summary.size()), lines.end());
    EXPECT_EQ(last, c.summary) << text.substr(text.size() > 400 ? text.size() - 400 : 0);
    if (c.summary.empty()) {
      EXPECT_EQ(messages, 0u) << text;
    }
    if (c.missing)
      std::filesystem::copy_file(testing_support::source_path("examples/season/" + std::string(c.missing)),
                                 c.missing);
  }
}

TEST(ClosingSummary, SaysWhatWasLeftOutWarnedAndKeptInOneOrTwoLines) {
  using evaluation::closing_summary;
  const struct {
    const char* name;
    void (*fill)(closing_summary&);
    std::vector<std::string> lines;
  } cases[] = {
      {"nothing to say", [](closing_summary& s) { s.best_txt_new(true); }, {}},
      {"nothing at all", [](closing_summary&) {}, {}},
      {"best.txt old",
       [](closing_summary& s) { s.best_txt_new(false); },
       {"best.txt is the old one, not this evaluation's ranking"}},
      {"losses and warnings",
       [](closing_summary& s) {
         s.left_out("competition 9");
         s.left_out("4 records of WKN3.dbf");
         s.warned("2 athletes whose lines differ in year of birth or club");
         s.best_txt_new(true);
       },
       {"in short: left out: competition 9, 4 records of WKN3.dbf; warnings: 2 athletes whose lines differ "
        "in "
        "year of birth or club",
        "best.txt is new"}},
      {"reports not written",
       [](closing_summary& s) {
         s.kept_old("r.html");
         s.kept_old("r.csv");
         s.best_txt_new(true);
       },
       {"best.txt is new; not written, left as they were: r.html, r.csv"}},
      {"a warning before best.txt was reached",
       [](closing_summary& s) { s.warned("x"); },
       {"in short: warnings: x"}},
  };
  for (const auto& c : cases) {
    closing_summary summary;
    c.fill(summary);
    EXPECT_EQ(summary.lines(), c.lines) << c.name;
    EXPECT_EQ(summary.empty(), c.lines.empty()) << c.name;
  }
}

}  // namespace
