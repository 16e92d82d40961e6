// The manual pages: they render without a warning, and every worked
// example of sortrun(1) prints what the page says, so that the page and
// the program cannot drift apart. The examples are read from the page
// itself: each ".SS Example" section holds an .EX block of "$ command"
// lines, each followed by the lines it prints (standard output and
// standard error together), run in an empty directory.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

using testing_support::run_command;
using testing_support::source_path;
using testing_support::write_file;

struct step {
  std::string command;
  std::string output;
};

struct example {
  std::string name;  // Example01SortTextLines
  std::vector<step> steps;
};

// The text that a roff line of an .EX block shows.
std::string unescaped(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\' || i + 1 >= line.size()) {
      out.push_back(line[i]);
      continue;
    }
    const char c = line[++i];
    if (c == 'e') out.push_back('\\');
    else if (c == '-') out.push_back('-');
    else if (c == '&') continue;
    else if (c == '(' && line.compare(i + 1, 2, "aq") == 0) out.push_back('\''), i += 2;
    else if (c == '(' && line.compare(i + 1, 2, "dq") == 0) out.push_back('"'), i += 2;
    else out.push_back('\\'), out.push_back(c);
  }
  return out;
}

std::string camel_case(const std::string& title) {
  std::string out;
  bool upper = true;
  for (const char c : title) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      out.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
      upper = false;
    } else {
      upper = true;
    }
  }
  return out;
}

std::vector<example> examples_of(const std::string& page) {
  std::ifstream in(page);
  std::vector<example> found;
  std::string line;
  bool in_block = false;
  while (std::getline(in, line)) {
    if (line.rfind(".SS \"Example ", 0) == 0) {
      const size_t colon = line.find(':');
      const int number = std::stoi(line.substr(13));
      char prefix[16];
      std::snprintf(prefix, sizeof prefix, "Example%02d", number);
      found.push_back({prefix + camel_case(line.substr(colon + 1)), {}});
      continue;
    }
    if (found.empty()) continue;
    if (line == ".EX") in_block = true;
    else if (line == ".EE") in_block = false;
    else if (in_block) {
      const std::string text = unescaped(line);
      if (text.rfind("$ ", 0) == 0) found.back().steps.push_back({text.substr(2), ""});
      else if (!found.back().steps.empty()) found.back().steps.back().output += text + "\n";
    }
  }
  return found;
}

const std::vector<example>& sortrun_examples() {
  static const std::vector<example> all = examples_of(source_path("doc/sortrun.1"));
  return all;
}

class ManualExample : public testing_support::ScratchDir, public ::testing::WithParamInterface<example> {};

TEST_P(ManualExample, PrintsWhatThePageShows) {
  for (const step& s : GetParam().steps) {
    write_file("step.sh", s.command + "\n");
    int code = -1;
    const std::string out = run_command("PATH=" SORTRUN_BINARY_DIR ":\"$PATH\" bash step.sh 2>&1", &code);
    EXPECT_EQ(out, s.output) << "$ " << s.command;
  }
}

INSTANTIATE_TEST_SUITE_P(Sortrun1, ManualExample, ::testing::ValuesIn(sortrun_examples()),
                         [](const ::testing::TestParamInfo<example>& p) { return p.param.name; });

TEST(Manual, SortrunPageHoldsTenExamplesWithCommands) {
  ASSERT_EQ(sortrun_examples().size(), 10u);
  for (const example& e : sortrun_examples()) EXPECT_FALSE(e.steps.empty()) << e.name;
}

TEST(Manual, PagesRenderWithoutWarnings) {
  for (const char* page : {"doc/sortrun.1", "doc/evaluate.1", "doc/run_sort.3"}) {
    const std::string path = source_path(page);
    if (!std::ifstream(path)) {
      EXPECT_STREQ(page, "doc/evaluate.1") << "missing";
      continue;
    }
    int code = -1;
    const std::string warnings = run_command("groff -man -ww -z -Tutf8 '" + path + "' 2>&1", &code);
    EXPECT_EQ(code, 0) << page;
    EXPECT_EQ(warnings, "") << page;
  }
}

// run_sort(3) names every entry and every field of the options struct
// that the header declares, and its example is a C99 program that
// compiles against the header.
class RunSortPage : public testing_support::ScratchDir {};

TEST_F(RunSortPage, NamesEveryEntryAndFieldOfTheHeaderAndItsExampleCompiles) {
  int code = -1;
  const std::string page = source_path("doc/run_sort.3");
  const std::string text = run_command("groff -man -Tutf8 -P-cbou '" + page + "' 2>/dev/null", &code);
  ASSERT_EQ(code, 0);
  std::ifstream header_file(source_path("engine/run_sort.h"));
  std::stringstream header;
  header << header_file.rdbuf();
  std::vector<std::string> names;
  std::istringstream lines(header.str());
  for (std::string line; std::getline(lines, line);) {
    // "SORTENGINE_API int run_sort(" and "  uint32_t size;" inside the struct.
    const size_t api = line.find("SORTENGINE_API ");
    const size_t paren = line.find('(');
    if (api == 0 && paren != std::string::npos) {
      const size_t start = line.find_last_of(" *", paren) + 1;
      names.push_back(line.substr(start, paren - start));
    }
    if (line.rfind("  int32_t ", 0) == 0 || line.rfind("  uint32_t ", 0) == 0 ||
        line.rfind("  uint64_t ", 0) == 0)
      names.push_back(line.substr(line.find_last_of(' ') + 1, line.find(';') - line.find_last_of(' ') - 1));
  }
  ASSERT_EQ(names.size(), 8u);  // three entries, five fields
  for (const std::string& name : names) EXPECT_NE(text.find(name), std::string::npos) << name;
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "RETURN VALUE", "STATUS CODES",
                              "ENVIRONMENT", "EXAMPLES", "SEE ALSO"})
    EXPECT_NE(text.find(std::string("\n").append(section).append("\n")), std::string::npos) << section;

  // The example: the .EX block of the EXAMPLES section.
  std::ifstream roff(page);
  std::string example;
  bool in_examples = false, in_block = false;
  for (std::string line; std::getline(roff, line);) {
    if (line.rfind(".SH", 0) == 0) in_examples = line == ".SH EXAMPLES";
    if (!in_examples) continue;
    if (line == ".EX") in_block = true;
    else if (line == ".EE") in_block = false;
    else if (in_block) example += unescaped(line) + "\n";
  }
  ASSERT_NE(example.find("run_sort_ex"), std::string::npos);
  // Compiled as a user would, against the header as it is installed.
  run_command("mkdir sortengine && ln -s '" + source_path("engine/run_sort.h") + "' sortengine/run_sort.h",
              &code);
  ASSERT_EQ(code, 0);
  write_file("example.c", example);
  const std::string errors =
      run_command("cc -std=c99 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I. example.c 2>&1", &code);
  EXPECT_EQ(code, 0) << errors << example;
}

}  // namespace
