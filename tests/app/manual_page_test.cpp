// The manual page doc/evaluate.1: it renders without a warning, and it
// documents every option, setting and exit status of the program.
#include <unistd.h>

#include <string>

#include "app/command_line.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::run_command;

// Built once at program start and put into the shell commands below without quotes, so a source
// path with a blank in it would be split into several arguments.
const std::string kPage = testing_support::source_path("doc/evaluate.1");

// True when the tool is on PATH.
bool available(const std::string& tool) {
  // The -1 stays if no exit code is delivered, so the tool then counts as missing.
  int code = -1;
  run_command("command -v " + tool + " >/dev/null 2>&1", &code);
  return code == 0;
}

TEST(ManualPage, RendersWithoutWarnings) {
  ASSERT_TRUE(testing_support::file_exists(kPage));
  // Both tools check the page when both are installed; the test is skipped when neither ran.
  bool checked = false;
  if (available("groff")) {
    int code = -1;
    // With -z groff prints no page and 2>&1 brings the warnings into the returned text, so an
    // empty string means a page without warnings.
    const std::string warnings = run_command("groff -man -Tutf8 -ww -z " + kPage + " 2>&1", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(warnings, "");
    checked = true;
  }
  if (available("mandoc")) {
    int code = -1;
    const std::string warnings = run_command("mandoc -Tlint -Wwarning " + kPage + " 2>&1", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(warnings, "");
    checked = true;
  }
  if (!checked) GTEST_SKIP() << "neither groff nor mandoc is installed (apt-get install groff-base)";
}

TEST(ManualPage, DocumentsEveryOptionSettingAndExitStatus) {
  if (!available("groff")) GTEST_SKIP() << "groff is not installed (apt-get install groff-base)";
  int code = -1;
  // The -P options reach groff's terminal driver and turn off colour, bold and underline
  // sequences; these would otherwise split the words searched for below.
  const std::string text = run_command("groff -man -Tutf8 -P-cbou " + kPage + " 2>/dev/null", &code);
  ASSERT_EQ(code, 0);
  // The line ends on both sides demand a heading alone on its line from the first column; the same
  // word within a sentence does not count.
  for (const char* section :
       {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "ENVIRONMENT", "EXIT STATUS", "EXAMPLES"})
    EXPECT_NE(text.find(std::string("\n").append(section).append("\n")), std::string::npos) << section;
  // Every option the usage names.
  const std::string usage = evaluation::usage_text();
  // An option ends at a blank, a bar, a closing bracket or a line end, so "--csv FILE]" would give
  // "--csv". The search resumes two characters on, behind the dashes just found.
  for (size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
    const std::string option = usage.substr(at, usage.find_first_of(" |]\n", at) - at);
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
  for (const char* item : {"EVALUATE_SEASON_YEAR", "EVALUATE_CODEPAGE", "SORTRUN_FREE_PARAGRAPHS", "best.txt",
                           "sorted.w", "sorted.m", "share.exe"})
    EXPECT_NE(text.find(item), std::string::npos) << item;
  // The status numbers are looked for from this heading on, as a 0 or 1 at the start of an
  // indented line may also stand in an earlier section.
  const size_t status = text.find("\nEXIT STATUS\n");
  ASSERT_NE(status, std::string::npos);
  for (const char* code_line : {"\n       0 ", "\n       1 ", "\n       2 "})
    EXPECT_NE(text.find(code_line, status), std::string::npos) << code_line;
}

}  // namespace
