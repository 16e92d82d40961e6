// The command line of evaluate: the places operand, the options and
// their files, help and version.
#include "app/command_line.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/app_helpers.h"
#include "tests/support/test_support.h"

namespace {

using evaluation::command_line;

// Reads a line given as words after the program name.
bool read(const std::vector<const char*>& words, command_line& line, std::string& error) {
  // The vector holds the program name and the words, with no null pointer behind them as main's
  // argv has, so the count passed here is the one mark of the end. Two words give argc 3.
  std::vector<const char*> argv = {"evaluate"};
  argv.insert(argv.end(), words.begin(), words.end());
  return evaluation::read_command_line(static_cast<int>(argv.size()), argv.data(), line, error);
}

// A value outside the sixteen bits is moved to the nearer bound instead of being refused: 99999
// gives 32767 and -99999 gives -32768. The thirty-digit case also overflows a 64-bit integer and
// must still end at 32767. "007" and " 7" show that leading zeros and blanks do not matter, and
// "-2" that a dash before a digit makes a number, not an option.
TEST(CommandLine, PlacesAreADecimalNumberHeldWithinSixteenBits) {
  const struct {
    const char* argument;
    int places;
    // clang-format off
  } cases[] = {
      {"3", 3},         {"0", 0},          {" 7", 7},           {"\t8 ", 8},
      {"-2", -2},       {"+4", 4},         {"007", 7},          {"32767", 32767},
      {"99999", 32767}, {"-99999", -32768}, {"123456789012345678901234567890", 32767},
  };
  // clang-format on
  for (const auto& c : cases) {
    command_line line;
    std::string error;
    ASSERT_TRUE(read({c.argument}, line, error)) << '"' << c.argument << "\": " << error;
    EXPECT_EQ(line.places_per_group, c.places) << '"' << c.argument << '"';
    EXPECT_EQ(line.what, command_line::action::evaluate);
  }
  // One line object serves both reads below: without operands the places are 5, and the second
  // read must replace that with 1.
  command_line line;
  std::string error;
  ASSERT_TRUE(read({}, line, error));
  EXPECT_EQ(line.places_per_group, 5);
  // The first operand counts; the others must be numbers too.
  ASSERT_TRUE(read({"1", "9"}, line, error));
  EXPECT_EQ(line.places_per_group, 1);
}

TEST(CommandLine, AnOperandThatIsNotANumberIsRefused) {
  // The whole word has to be a number, so "12abc" and "7-" fail in spite of their leading digits,
  // and "0x10" because hexadecimal is not read. The empty, blank and "+" words have no digit at
  // all.
  for (const char* argument : {"x", "12abc", "", " ", "1.5", "0x10", "+", "5 5", "7-"}) {
    command_line line;
    std::string error;
    EXPECT_FALSE(read({argument}, line, error)) << '"' << argument << '"';
    EXPECT_NE(error.find("is not a number"), std::string::npos) << error;
  }
  command_line line;
  std::string error;
  EXPECT_FALSE(read({"3", "x"}, line, error));
}

// An option takes the next word as its file whatever that looks like: in the last case "--csv"
// becomes the HTML file's name and the CSV name stays empty. Where no operand is given, the
// expected 5 is the default.
TEST(CommandLine, ReportOptionsTakeTheirFile) {
  const struct {
    std::vector<const char*> words;
    std::string html, csv;
    int places;
  } cases[] = {
      {{"--html", "page.html"}, "page.html", "", 5},
      {{"--html=page.html", "3"}, "page.html", "", 3},
      {{"4", "--csv", "all.csv"}, "", "all.csv", 4},
      {{"--csv=out/all.csv", "--html", "p.html", "2"}, "p.html", "out/all.csv", 2},
      // The last of a repeated option counts; "--" ends the options.
      {{"--html", "a", "--html", "b"}, "b", "", 5},
      {{"--", "-3"}, "", "", -3},
      {{"--html", "--csv"}, "--csv", "", 5},
  };
  for (const auto& c : cases) {
    // A fresh line for each case keeps the options of one case from showing up in the next.
    command_line line;
    std::string error;
    ASSERT_TRUE(read(c.words, line, error)) << c.words[0] << ": " << error;
    EXPECT_EQ(line.html_file, c.html) << c.words[0];
    EXPECT_EQ(line.csv_file, c.csv) << c.words[0];
    EXPECT_EQ(line.places_per_group, c.places) << c.words[0];
  }
}

// The flags may stand before or after the import they belong to, and each sets its own member
// without touching the other.
TEST(CommandLine, TheImportTakesItsSourceAndItsFlags) {
  const struct {
    std::vector<const char*> words;
    std::string source;
    bool force, only;
    int places;
  } cases[] = {
      {{"--import", "season.xlsx"}, "season.xlsx", false, false, 5},
      {{"--import=results", "--force", "3"}, "results", true, false, 3},
      {{"--import-only", "--import", "WKN3.csv"}, "WKN3.csv", false, true, 5},
      {{"--force", "--import", "a.ods", "--import-only"}, "a.ods", true, true, 5},
  };
  for (const auto& c : cases) {
    command_line line;
    std::string error;
    ASSERT_TRUE(read(c.words, line, error)) << c.words[0] << ": " << error;
    EXPECT_EQ(line.import_source, c.source) << c.words[0];
    EXPECT_EQ(line.import_force, c.force) << c.words[0];
    EXPECT_EQ(line.import_only, c.only) << c.words[0];
    EXPECT_EQ(line.places_per_group, c.places) << c.words[0];
  }
}

// Option names match as a whole, so "--htmlfile" and "--forced" are unknown although they begin
// like real ones. "--season" takes "-2024" as its value and then refuses it as a year, while "- 3"
// counts as an option because a blank follows the dash.
TEST(CommandLine, BadOptionsAreRefusedWithTheirReason) {
  const struct {
    std::vector<const char*> words;
    const char* reason;
  } cases[] = {
      {{"--html"}, "--html needs a file name"},
      {{"--csv="}, "--csv needs a file name"},
      {{"3", "--csv"}, "--csv needs a file name"},
      {{"--htmlfile", "x"}, "unknown option '--htmlfile'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-"}, "unknown option '-'"},
      {{"- 3"}, "unknown option '- 3'"},
      {{"--", "--help"}, "'--help' is not a number"},
      {{"--season"}, "--season needs a year"},
      {{"--season="}, "--season needs a year"},
      {{"--season", "20x4"}, "--season 20x4: not a year"},
      {{"--season", "0"}, "--season 0: not a year"},
      {{"--season=10000"}, "--season 10000: not a year"},
      {{"--season", "-2024"}, "--season -2024: not a year"},
      {{"--import"}, "--import needs a file name"},
      {{"--import="}, "--import needs a file name"},
      {{"--force"}, "--force goes with --import FILE"},
      {{"--import-only", "3"}, "--import-only goes with --import FILE"},
      {{"--forced", "--import", "x"}, "unknown option '--forced'"},
  };
  for (const auto& c : cases) {
    command_line line;
    std::string error;
    EXPECT_FALSE(read(c.words, line, error)) << c.reason;
    // The reason is looked for inside the message, so text around it may change without breaking
    // the test.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// Year 0 stands for no season given, which is why a typed 0 is refused elsewhere; 1 and 9999 are
// the accepted bounds.
TEST(CommandLine, TheSeasonIsAPlainYear) {
  const struct {
    std::vector<const char*> words;
    int year;
  } cases[] = {
      {{}, 0},
      {{"--season", "2024"}, 2024},
      {{"--season=1", "3"}, 1},
      {{"--season", "9999"}, 9999},
      {{"--season", "1990", "--season", "2012"}, 2012},
  };
  for (const auto& c : cases) {
    command_line line;
    std::string error;
    // The first case has no words, so these messages must not use words[0] as the other tests do.
    ASSERT_TRUE(read(c.words, line, error)) << error;
    EXPECT_EQ(line.season_year, c.year);
  }
}

// In the third case the "x" would be refused as an operand, yet the read succeeds because help is
// asked for.
TEST(CommandLine, HelpAndVersionWinOverTheRest) {
  const struct {
    std::vector<const char*> words;
    command_line::action what;
  } cases[] = {
      {{"--help"}, command_line::action::help},
      {{"-h"}, command_line::action::help},
      {{"3", "--help", "x"}, command_line::action::help},
      {{"--version"}, command_line::action::version},
      {{"--html", "p.html", "--version"}, command_line::action::version},
  };
  for (const auto& c : cases) {
    command_line line;
    std::string error;
    ASSERT_TRUE(read(c.words, line, error)) << error;
    EXPECT_EQ(line.what, c.what) << c.words[0];
  }
}

TEST(CommandLine, TheVersionIsTheProjectVersion) {
  std::ifstream in(testing_support::source_path("CMakeLists.txt"));
  // The extra parentheses keep this from being parsed as a function declaration. A file that
  // cannot be opened gives an empty text, which the check for "project(" then reports.
  const std::string cmake((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The VERSION of the project() call.
  const size_t project = cmake.find("project(");
  ASSERT_NE(project, std::string::npos);
  const size_t version = cmake.find("VERSION ", project);
  // The search starts at project(, so a VERSION in an earlier call is passed over. One found
  // behind the closing parenthesis, or not found at all (npos, the largest value), fails here.
  ASSERT_LT(version, cmake.find(')', project));
  // "VERSION " is 8 characters long; from "VERSION 1.2.3)" the next line would take "1.2.3".
  const size_t digits = version + 8;
  const std::string number = cmake.substr(digits, cmake.find_first_not_of("0123456789.", digits) - digits);
  ASSERT_FALSE(number.empty());
  EXPECT_EQ(evaluation::version_text(), std::string("evaluate ").append(number).append("\n"));
}

TEST(CommandLine, TheUsageNamesEveryOption) {
  const std::string usage = evaluation::usage_text();
  for (const char* option : {"--season YEAR", "--html FILE", "--csv FILE", "--help", "--version", "PLACES"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  // The size counts bytes without the newline, so a letter outside ASCII would count more than
  // once towards the 80.
  for (const std::string& line : app_testing::split(usage)) EXPECT_LE(line.size(), 80u) << line;
}

}  // namespace
