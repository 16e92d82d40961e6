// The settings from the environment: the season year and the default
// code page; a refused setting stops the program before anything runs.
#include <string>
#include <vector>

#include "app/evaluation.h"
#include "platform/faulty_dos.h"
#include "tests/app/app_helpers.h"
#include "tests/support/test_support.h"

namespace {

using app_testing::captured_stream;
using testing_support::ScopedEnv;

TEST(SeasonYearSetting, UnsetIs2001AndPlainYearsAreTaken) {
  int year = 0;
  std::string error;
  {
    ScopedEnv unset("EVALUATE_SEASON_YEAR", nullptr);
    EXPECT_TRUE(evaluation::season_year_setting(year, error));
    EXPECT_EQ(year, 2001);
  }
  const struct {
    const char* text;
    int year;
  } good[] = {{"2011", 2011}, {"1995", 1995}, {"1", 1}, {"9999", 9999}, {"0815", 815}};
  // The leading zero of 0815 must not select octal: the result is 815.
  for (const auto& c : good) {
    ScopedEnv set("EVALUATE_SEASON_YEAR", c.text);
    EXPECT_TRUE(evaluation::season_year_setting(year, error)) << c.text;
    // year still holds the value of the case before, and neighbouring cases differ, so a call that
    // left it alone would fail here.
    EXPECT_EQ(year, c.year) << c.text;
  }
}

TEST(SeasonYearSetting, AnythingButAPlainYearIsRefused) {
  // A lenient number parser would take several of these: a plus sign, a leading blank or a
  // trailing ".0". 0 and 10000 lie just outside the range of 1 to 9999, and an empty value is
  // refused although an unset one means 2001.
  const char* bad[] = {"", "abc", "20x1", "-2001", "+2001", " 2001", "2001 ", "0", "0000", "10000", "2001.0"};
  for (const char* text : bad) {
    ScopedEnv set("EVALUATE_SEASON_YEAR", text);
    int year = 0;
    std::string error;
    EXPECT_FALSE(evaluation::season_year_setting(year, error)) << '"' << text << '"';
    EXPECT_NE(error.find("EVALUATE_SEASON_YEAR"), std::string::npos) << error;
  }
}

TEST(CodePageSetting, NumbersAndNamesThatIconvKnowsAreTaken) {
  // Bare digits gain the prefix CP, while a name is handed back as written, so cp1252 keeps its
  // small letters.
  const struct {
    const char* text;  // null: unset
    const char* page;
  } cases[] = {{nullptr, "CP850"},
               {"850", "CP850"},
               {"437", "CP437"},
               {"1252", "CP1252"},
               {"cp1252", "cp1252"},
               {"UTF-8", "UTF-8"},
               {"ISO-8859-15", "ISO-8859-15"}};
  for (const auto& c : cases) {
    ScopedEnv set("EVALUATE_CODEPAGE", c.text);
    std::string page;
    std::string error;
    // A null pointer must not be streamed as a C string, hence the word unset in the message.
    EXPECT_TRUE(evaluation::code_page_setting(page, error)) << (c.text ? c.text : "unset") << ": " << error;
    EXPECT_EQ(page, c.page);
  }
}

TEST(CodePageSetting, APageIconvDoesNotKnowIsRefused) {
  // Digits alone are not enough: 99999 is a number, but no page has it. The empty value is refused
  // here, while an unset variable gives CP850.
  for (const char* text : {"", "klingon", "99999", "CP", "850-1"}) {
    ScopedEnv set("EVALUATE_CODEPAGE", text);
    std::string page;
    std::string error;
    EXPECT_FALSE(evaluation::code_page_setting(page, error)) << '"' << text << '"';
    EXPECT_NE(error.find("EVALUATE_CODEPAGE"), std::string::npos) << error;
  }
}

// Services that record what the program asks for.
class recording_dos : public dos::faulty_services {
 public:
  // The command is noted but not started, and the caller sees -1. open and create are noted too,
  // but go on to the base class.
  int run_command(const char* command) override {
    calls.push_back(std::string("run ") + command);
    return -1;
  }
  bool open(const char* name, dos::open_mode mode, uint16_t& handle) override {
    calls.push_back(std::string("open ") + name);
    return faulty_services::open(name, mode, handle);
  }
  bool create(const char* name, uint16_t& handle) override {
    calls.push_back(std::string("create ") + name);
    return faulty_services::create(name, handle);
  }
  std::vector<std::string> calls;
};

class RefusedSetting : public testing_support::ScratchDir {};

// Each refusal must give exit code 2, one exact message on the error stream, no output, no noted
// call and no best.txt.
TEST_F(RefusedSetting, StopsTheProgramBeforeAnythingRuns) {
  const struct {
    const char* variable;
    const char* value;
    const char* message;
  } cases[] = {
      {"EVALUATE_SEASON_YEAR", "20x1",
       "evaluate: EVALUATE_SEASON_YEAR=\"20x1\" is not a year; it must be a plain decimal year from 1 to "
       "9999\n"},
      {"EVALUATE_CODEPAGE", "klingon",
       "evaluate: EVALUATE_CODEPAGE=\"klingon\" is not a code page this system converts; give a number "
       "such as 850 or a name such as CP1252\n"},
  };
  for (const auto& c : cases) {
    // The variable is set for one pass only, so the code page case is not refused because of the
    // bad year before it.
    ScopedEnv set(c.variable, c.value);
    recording_dos services;
    captured_stream out;
    captured_stream err;
    const char* argv[] = {"evaluate"};
    EXPECT_EQ(evaluation::evaluate(1, argv, services, out.get(), err.get()), 2) << c.variable;
    EXPECT_EQ(out.text(), "") << c.variable;
    EXPECT_EQ(err.text(), c.message);
    EXPECT_TRUE(services.calls.empty()) << c.variable;
    EXPECT_FALSE(testing_support::file_exists("best.txt")) << c.variable;
  }
}

}  // namespace
