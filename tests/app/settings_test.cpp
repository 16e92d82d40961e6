// The command-line argument and the season-year setting.
#include <string>
#include <vector>

#include "app/evaluation.h"
#include "platform/faulty_dos.h"
#include "tests/app/app_helpers.h"
#include "tests/support/test_support.h"

namespace {

using app_testing::captured_stream;
using testing_support::ScopedEnv;

TEST(PlacesSetting, TheFirstArgumentIsReadLikeAtoi) {
  const char* none[] = {"evaluate"};
  EXPECT_EQ(evaluation::places_setting(1, none), 5);
  const struct {
    const char* argument;
    int places;
  } cases[] = {
      {"3", 3},        {"x", 0},       {"0", 0},          {" 7", 7},         {"-2", -2},
      {"12abc", 12},   {"+4", 4},      {"", 0},           {"\t\n 8", 8},     {"- 3", 0},
      {"007", 7},      {"32767", 32767}, {"99999", 32767}, {"-99999", -32768},
      {"123456789012345678901234567890", 32767},
  };
  for (const auto& c : cases) {
    const char* argv[] = {"evaluate", c.argument, "9"};
    EXPECT_EQ(evaluation::places_setting(3, argv), c.places) << '"' << c.argument << '"';
  }
}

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
  for (const auto& c : good) {
    ScopedEnv set("EVALUATE_SEASON_YEAR", c.text);
    EXPECT_TRUE(evaluation::season_year_setting(year, error)) << c.text;
    EXPECT_EQ(year, c.year) << c.text;
  }
}

TEST(SeasonYearSetting, AnythingButAPlainYearIsRefused) {
  const char* bad[] = {"", "abc", "20x1", "-2001", "+2001", " 2001", "2001 ", "0", "0000", "10000",
                       "2001.0"};
  for (const char* text : bad) {
    ScopedEnv set("EVALUATE_SEASON_YEAR", text);
    int year = 0;
    std::string error;
    EXPECT_FALSE(evaluation::season_year_setting(year, error)) << '"' << text << '"';
    EXPECT_NE(error.find("EVALUATE_SEASON_YEAR"), std::string::npos) << error;
  }
}

// Services that record what the program asks for.
class recording_dos : public dos::FaultyDos {
 public:
  int run_command(const char* command) override {
    calls.push_back(std::string("run ") + command);
    return -1;
  }
  bool open(const char* name, dos::OpenMode mode, uint16_t& handle) override {
    calls.push_back(std::string("open ") + name);
    return FaultyDos::open(name, mode, handle);
  }
  bool create(const char* name, uint16_t& handle) override {
    calls.push_back(std::string("create ") + name);
    return FaultyDos::create(name, handle);
  }
  std::vector<std::string> calls;
};

class RefusedSetting : public testing_support::ScratchDir {};

TEST_F(RefusedSetting, StopsTheProgramBeforeAnythingRuns) {
  ScopedEnv set("EVALUATE_SEASON_YEAR", "20x1");
  recording_dos services;
  captured_stream out;
  captured_stream err;
  const char* argv[] = {"evaluate"};
  EXPECT_EQ(evaluation::evaluate(1, argv, services, out.get(), err.get()), 2);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(),
            "evaluate: EVALUATE_SEASON_YEAR=\"20x1\" is not a year; it must be a plain decimal year "
            "from 1 to 9999\n");
  EXPECT_TRUE(services.calls.empty());
  EXPECT_FALSE(testing_support::file_exists("best.txt"));
}

}  // namespace
