// The evaluate program on the sample season: the whole console and
// best.txt against checked golden files, what is opened, the argument,
// help and version, and the settings.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/evaluation.h"
#include "platform/faulty_dos.h"
#include "tests/app/season_fixture.h"

namespace {

using app_testing::golden;
using app_testing::kCompetitions;
using app_testing::split;
using testing_support::file_exists;
using testing_support::read_file;
using testing_support::write_file;

std::string dbf_name(int n) { return app_testing::competition_file(n); }

std::string join(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  return text;
}

class Evaluate : public app_testing::SeasonDir {
 protected:
  // The program's standard output; exit code in *code, standard error in *err.
  std::string evaluate(const std::string& args, int* code, std::string* err = nullptr,
                       const std::string& env = "") {
    const app_testing::program_result r = SeasonDir::evaluate(args, env);
    *code = r.code;
    if (err) *err = r.err;
    return r.out;
  }
};

TEST_F(Evaluate, TheSampleSeasonGivesTheGoldenConsoleAndBestTxt) {
  int code = -1;
  std::string err;
  const std::string out = evaluate("", &code, &err);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(out, golden("console.txt"));
  EXPECT_EQ(read_file("best.txt"), golden("best.txt"));
  // The intermediate files are there under the names the program wrote.
  EXPECT_TRUE(file_exists("sorted.m"));
  EXPECT_TRUE(file_exists("sorted.w"));
  for (const int n : kCompetitions) EXPECT_TRUE(file_exists(app_testing::line_file(n))) << n;
}

TEST_F(Evaluate, FirstRunLinesAreTheRecordsReformatted) {
  int code = -1;
  evaluate("", &code);
  for (const int n : kCompetitions) {
    // Every record of WKN<n>.dbf, rebuilt into its 80-byte line.
    const std::string dbf = read_file(dbf_name(n));
    ASSERT_GT(dbf.size(), 867u);
    std::vector<std::string> expected;
    for (size_t at = 866; at + 138 <= dbf.size(); at += 138) {
      const std::string r = dbf.substr(at, 138);
      char label[16];
      std::snprintf(label, sizeof label, "Wk.%2.2d  Jg.", n);
      expected.push_back(r.substr(0, 25) + " " + r.substr(31, 25) + label + r.substr(26, 4) + "  " +
                         r.substr(88, 4) + " Punkte\r");
    }
    std::vector<std::string> lines = split(read_file(app_testing::line_file(n)));
    ASSERT_EQ(lines.back(), "") << n;
    lines.pop_back();
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected) << n;
  }
}

TEST_F(Evaluate, TheArgumentLimitsThePlacesPerGroup) {
  // The golden report with the place lines beyond the limit left out.
  const auto limited = [](const std::string& text, int places) {
    std::vector<std::string> kept;
    for (const std::string& line : split(text)) {
      const bool place_line = line.size() > 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                              std::isdigit(static_cast<unsigned char>(line[1])) && line[2] == '.';
      if (!place_line || std::stoi(line.substr(0, 2)) <= places) kept.push_back(line);
    }
    return join(kept);
  };
  const std::string all_console = golden("console.txt");
  const std::string all_best = golden("best.txt");
  for (const auto& [args, places] :
       std::vector<std::pair<std::string, int>>{{"3", 3}, {"0", 0}, {"' 2'", 2}, {"1 9", 1}, {"-- -4", 0}}) {
    int code = -1;
    const std::string out = evaluate(args, &code);
    EXPECT_EQ(code, 0) << args;
    EXPECT_EQ(out, limited(all_console, places)) << args;
    EXPECT_EQ(read_file("best.txt"), limited(all_best, places)) << args;
  }
  // More places than athletes list everyone, as 5 does here except in 1993.
  int code = -1;
  const std::string out = evaluate("99", &code);
  EXPECT_EQ(
      std::count(out.begin(), out.end(), '\n') - std::count(all_console.begin(), all_console.end(), '\n'), 4);
}

TEST_F(Evaluate, WithoutBestTxtTheRankingIsShownAndTheExitCodeIsOne) {
  // A directory of that name cannot be created as a file.
  std::filesystem::create_directory("best.txt");
  int code = -1;
  const std::string out = evaluate("", &code);
  EXPECT_EQ(code, 1);
  const std::string all = golden("console.txt");
  const size_t ranking = all.find("\n **********");
  ASSERT_NE(ranking, std::string::npos);
  EXPECT_EQ(out, all.substr(0, ranking) + "Cannot open best.txt file" + all.substr(ranking));
}

TEST_F(Evaluate, RefusedSettingsExitTwoBeforeAnythingRuns) {
  for (const char* env :
       {"SORTRUN_FREE_PARAGRAPHS=lots", "SORTRUN_FREE_PARAGRAPHS=", "EVALUATE_SEASON_YEAR=abc",
        "EVALUATE_SEASON_YEAR=", "EVALUATE_CODEPAGE=klingon", "EVALUATE_CODEPAGE="}) {
    int code = -1;
    std::string err;
    const std::string out = evaluate("", &code, &err, std::string("env ") + env);
    EXPECT_EQ(code, 2) << env;
    EXPECT_EQ(out, "") << env;
    EXPECT_EQ(err.rfind("evaluate: ", 0), 0u) << env << ": " << err;
    EXPECT_FALSE(file_exists("S3.t")) << env;
    EXPECT_FALSE(file_exists("best.txt")) << env;
  }
}

TEST_F(Evaluate, HelpVersionAndRefusedArgumentsTouchNothing) {
  // An earlier evaluation's files stay byte for byte.
  write_file("best.txt", "earlier ranking\r\n");
  write_file("S3.t", "earlier lines\r\n");
  const struct {
    const char* args;
    int code;
    const char* out_start;  // what standard output starts with
    const char* err_start;
  } cases[] = {
      {"--help", 0, "Usage: evaluate [--season YEAR] [--html FILE] [--csv FILE] [--xlsx FILE]\n", ""},
      {"-h 3", 0, "Usage: evaluate", ""},
      {"--version", 0, "evaluate ", ""},
      {"x", 2, "", "evaluate: 'x' is not a number of places per group\nTry 'evaluate --help'.\n"},
      {"3 x", 2, "", "evaluate: 'x' is not a number"},
      {"--bogus", 2, "", "evaluate: unknown option '--bogus'\n"},
      {"--html", 2, "", "evaluate: --html needs a file name\n"},
      // A report may not be written over a file of the evaluation.
      {"--csv best.txt", 2, "", "evaluate: the report best.txt would be written over best.txt"},
      {"--html wkn3.DBF", 2, "", "evaluate: the report wkn3.DBF would be written over WKN3.dbf"},
      {"--html ./S3.T", 2, "", "evaluate: the report ./S3.T would be written over S3.t"},
      {"--html r.x --csv R.X", 2, "", "evaluate: --html and --csv name the same file r.x\n"},
  };
  for (const auto& c : cases) {
    int code = -1;
    std::string err;
    const std::string out = evaluate(c.args, &code, &err);
    EXPECT_EQ(code, c.code) << c.args;
    EXPECT_EQ(out.rfind(c.out_start, 0), 0u) << c.args << ": " << out;
    EXPECT_EQ(err.rfind(c.err_start, 0), 0u) << c.args << ": " << err;
    EXPECT_EQ(read_file("best.txt"), "earlier ranking\r\n") << c.args;
    EXPECT_EQ(read_file("S3.t"), "earlier lines\r\n") << c.args;
    EXPECT_FALSE(file_exists("S4.t")) << c.args;
    EXPECT_FALSE(file_exists("sorted.w")) << c.args;
  }
  // Help comes before the settings are looked at.
  int code = -1;
  EXPECT_EQ(evaluate("--help", &code, nullptr, "env SORTRUN_FREE_PARAGRAPHS=lots EVALUATE_SEASON_YEAR=x")
                .substr(0, 6),
            "Usage:");
  EXPECT_EQ(code, 0);
}

TEST_F(Evaluate, TheSeasonYearShiftsTheGroups) {
  int code = -1;
  const std::string out = evaluate("", &code, nullptr, "env EVALUATE_SEASON_YEAR=2002");
  EXPECT_EQ(code, 0);
  // 1993 is now 9 and plain; 1994 is 8 and gets the blank; 1982 is 20.
  EXPECT_NE(out.find("\nJahrgang 1993\n"), std::string::npos);
  EXPECT_NE(out.find("\nJahrgang 1994 \n"), std::string::npos);
  EXPECT_NE(out.find("\nJahrgang 1982 und älter\n"), std::string::npos);
  EXPECT_EQ(out.find("Jahrgang 1981"), std::string::npos);
  EXPECT_NE(out.find("Jg.96 "), std::string::npos);
}

// Services that record what the program asks for.
class recording_dos : public dos::faulty_services {
 public:
  int run_command(const char* command) override {
    calls.push_back(std::string("run ") + command);
    return faulty_services::run_command(command);
  }
  bool open(const char* name, dos::open_mode mode, uint16_t& handle) override {
    calls.push_back(std::string("open ") + name);
    return faulty_services::open(name, mode, handle);
  }
  std::vector<std::string> calls;
};

TEST_F(Evaluate, OnlyTheTenCompetitionsAreOpenedAfterShareExe) {
  // Files of skipped numbers are there but never opened.
  for (const int n : {1, 2, 5, 6, 11, 12, 13, 14, 15, 16, 19, 20})
    std::filesystem::copy_file(dbf_name(3), dbf_name(n));
  recording_dos services;
  app_testing::captured_stream out;
  app_testing::captured_stream err;
  const char* argv[] = {"evaluate"};
  EXPECT_EQ(evaluation::evaluate(1, argv, services, out.get(), err.get()), 0);
  ASSERT_FALSE(services.calls.empty());
  EXPECT_EQ(services.calls[0], "run share.exe");
  // Each competition file is opened (for its header, then by its run)
  // before the next one.
  std::vector<std::string> competition_opens;
  for (const std::string& call : services.calls)
    if (call.find("WKN") != std::string::npos &&
        (competition_opens.empty() || competition_opens.back() != call))
      competition_opens.push_back(call);
  std::vector<std::string> expected;
  for (const int n : kCompetitions) expected.push_back("open " + dbf_name(n));
  EXPECT_EQ(competition_opens, expected);
  EXPECT_EQ(out.text(), golden("console.txt"));
  EXPECT_EQ(read_file("best.txt"), golden("best.txt"));
}

TEST_F(Evaluate, TheCountIsPrintedAsASignedSixteenBitNumber) {
  // 34,500 records in competition 3: the count wraps to 34500 - 65536.
  const std::string sample = read_file(dbf_name(3));
  const size_t records = (sample.size() - 867) / 138;
  std::string big = sample.substr(0, 866);
  const uint32_t count = 34500;
  for (int i = 0; i < 4; ++i) big[4 + static_cast<size_t>(i)] = static_cast<char>((count >> (8 * i)) & 0xFF);
  uint32_t kept = 0;
  for (uint32_t r = 0; r < count; ++r) {
    const std::string record = sample.substr(866 + (r % records) * 138, 138);
    kept += record.compare(88, 3, "  0") != 0;
    big += record;
  }
  big += '\x1A';
  // The female run reads these and the other four files' lines, and keeps
  // those with a result.
  for (const int n : {7, 9, 17, 21}) {
    const std::string other = read_file(dbf_name(n));
    for (size_t at = 866; at + 138 <= other.size(); at += 138) kept += other.compare(at + 88, 3, "  0") != 0;
  }
  write_file(dbf_name(3), big);
  int code = -1;
  const std::string out = evaluate("", &code);
  EXPECT_NE(out.find("\n1.Sortlauf      Wettkampf = 3     Anzahl Records = -31036     Status Code    = 0"),
            std::string::npos)
      << out.substr(0, 200);
  const int16_t printed = static_cast<int16_t>(kept & 0xFFFF);
  ASSERT_LT(printed, 0);
  EXPECT_NE(
      out.find("\n2.Sortlauf        Anzahl Records =" + std::to_string(printed) + "       Status Code    =0"),
      std::string::npos);
}

}  // namespace
