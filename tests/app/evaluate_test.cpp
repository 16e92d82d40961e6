// The evaluate program on the sample season: the whole console and
// best.txt against checked golden files, failed runs that do not stop the
// sequence, what is opened, the argument and the settings.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/evaluation.h"
#include "platform/faulty_dos.h"
#include "tests/app/app_helpers.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::file_exists;
using testing_support::program;
using testing_support::read_file;
using testing_support::source_path;
using testing_support::write_file;

const int kCompetitions[] = {3, 4, 7, 8, 9, 10, 17, 18, 21, 22};

std::string dbf_name(int n) { return "WKN" + std::to_string(n) + ".dbf"; }

std::string golden(const std::string& name) {
  const std::string path = source_path("tests/app/golden/" + name);
  EXPECT_TRUE(file_exists(path)) << "golden file " << path << " is missing";
  return read_file(path);
}

// The lines of a text split at "\n" (a CR stays with its line).
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  lines.push_back(text.substr(start));
  return lines;
}

std::string join(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  return text;
}

class Evaluate : public testing_support::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    ASSERT_TRUE(file_exists(program("evaluate"))) << "evaluate is not built";
    for (const int n : kCompetitions)
      std::filesystem::copy_file(source_path("examples/season/" + dbf_name(n)), dbf_name(n));
  }
  // Runs the program here; its standard output, and its standard error in err.
  std::string evaluate(const std::string& args, int* code, std::string* err = nullptr,
                       const std::string& env = "") {
    const std::string out =
        testing_support::run_command(env + " " + program("evaluate") + " " + args + " 2>stderr.txt </dev/null", code);
    if (err) *err = read_file("stderr.txt");
    return out;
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
  for (const int n : kCompetitions) EXPECT_TRUE(file_exists(testing_support::joined("S", n, ".t"))) << n;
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
    std::vector<std::string> lines = split(read_file(testing_support::joined("S", n, ".t")));
    ASSERT_EQ(lines.back(), "") << n;
    lines.pop_back();
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected) << n;
  }
}

TEST_F(Evaluate, AMissingCompetitionFileFailsItsRunsAndTheSequenceGoesOn) {
  std::filesystem::remove(dbf_name(9));
  int code = -1;
  const std::string out = evaluate("", &code);
  EXPECT_EQ(code, 0);
  std::vector<std::string> expected = split(golden("console.txt"));
  std::vector<std::string> seen = split(out);
  ASSERT_GT(seen.size(), 15u);
  ASSERT_GT(expected.size(), 15u);
  // Line 0 is empty; lines 1..10 are the first runs, competition 9 fifth.
  for (int i = 1; i <= 10; ++i) {
    if (i == 5) EXPECT_EQ(seen[5], "1.Sortlauf      Wettkampf = 9     Anzahl Records = 0     Status Code    = 214");
    else EXPECT_EQ(seen[i], expected[i]) << i;
  }
  EXPECT_FALSE(file_exists("S9.t"));
  // The female run lists the missing S9.T: its own failure, no sorted.w.
  EXPECT_EQ(seen[11], "Sortierung läuft... Weiblich");
  EXPECT_EQ(seen[13], "2.Sortlauf        Anzahl Records =0       Status Code    =214");
  EXPECT_FALSE(file_exists("sorted.w"));
  // The male part is untouched; the female pass has nothing to read.
  const std::string golden_console = golden("console.txt");
  const size_t female_titles = golden_console.rfind("\n **********");
  const size_t male_start = golden_console.find("Sortierung läuft... Männlich");
  ASSERT_NE(female_titles, std::string::npos);
  ASSERT_NE(male_start, std::string::npos);
  EXPECT_EQ(out.substr(out.find("Sortierung läuft... Männlich")),
            golden_console.substr(male_start, female_titles - male_start) + "Cannot open SORTED.W file");
  const std::string golden_best = golden("best.txt");
  EXPECT_EQ(read_file("best.txt"), golden_best.substr(0, golden_best.find('\f', 1)));
}

TEST_F(Evaluate, AnEarlierLineFileOfAFailedRunStaysAsItWas) {
  // A stale S9.t of one line: not replaced, and read by the female run.
  std::filesystem::remove(dbf_name(9));
  const std::string stale = app_testing::sorted_line(" Alt, Anna", "Vorjahr", 9, "1990", 123);
  write_file("S9.t", stale);
  int code = -1;
  const std::string out = evaluate("", &code);
  EXPECT_EQ(read_file("S9.t"), stale);
  // The four other female files and the stale line, less the starts
  // without a result ("  0" points), which the second run drops.
  EXPECT_NE(out.find("\n2.Sortlauf        Anzahl Records =104       Status Code    =0"), std::string::npos)
      << out;
  EXPECT_NE(read_file("best.txt").find(" Alt, Anna"), std::string::npos);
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
  for (const auto& [args, places] : std::vector<std::pair<std::string, int>>{{"3", 3}, {"x", 0}, {"0", 0}, {"' 2'", 2}, {"1 9", 1}}) {
    int code = -1;
    const std::string out = evaluate(args, &code);
    EXPECT_EQ(code, 0) << args;
    EXPECT_EQ(out, limited(all_console, places)) << args;
    EXPECT_EQ(read_file("best.txt"), limited(all_best, places)) << args;
  }
  // More places than athletes list everyone, as 5 does here except in 1993.
  int code = -1;
  const std::string out = evaluate("99", &code);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n') - std::count(all_console.begin(), all_console.end(), '\n'), 4);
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
  for (const char* env : {"SORTRUN_FREE_PARAGRAPHS=lots", "SORTRUN_FREE_PARAGRAPHS=", "EVALUATE_SEASON_YEAR=abc",
                          "EVALUATE_SEASON_YEAR="}) {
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
class recording_dos : public dos::FaultyDos {
 public:
  int run_command(const char* command) override {
    calls.push_back(std::string("run ") + command);
    return FaultyDos::run_command(command);
  }
  bool open(const char* name, dos::OpenMode mode, uint16_t& handle) override {
    calls.push_back(std::string("open ") + name);
    return FaultyDos::open(name, mode, handle);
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
  std::vector<std::string> competition_opens;
  for (const std::string& call : services.calls)
    if (call.find("WKN") != std::string::npos) competition_opens.push_back(call);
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
  EXPECT_NE(out.find("\n2.Sortlauf        Anzahl Records =" + std::to_string(printed) + "       Status Code    =0"),
            std::string::npos);
}

}  // namespace
