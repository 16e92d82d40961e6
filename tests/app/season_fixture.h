// A scratch directory with a copy of the sample season, and the evaluate
// program run in it: as a separate process (its console, standard error
// and exit code) or in this process on chosen DOS services.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/evaluation.h"
#include "tests/app/app_helpers.h"
#include "tests/app/dbf_fixture.h"
#include "tests/support/test_support.h"

namespace app_testing {

// The line file of a competition, "S3.t".
inline std::string line_file(int n) { return std::string("S").append(std::to_string(n)).append(".t"); }

inline std::string golden(const std::string& name) {
  const std::string path = testing_support::source_path("tests/app/golden/" + name);
  EXPECT_TRUE(testing_support::file_exists(path)) << "golden file " << path << " is missing";
  return testing_support::read_file(path);
}

struct program_result {
  int code = -1;
  std::string out;
  std::string err;
};

class SeasonDir : public testing_support::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    ASSERT_TRUE(testing_support::file_exists(testing_support::program("evaluate")))
        << "evaluate is not built";
    for (const int n : kCompetitions)
      std::filesystem::copy_file(testing_support::source_path("examples/season/" + competition_file(n)),
                                 competition_file(n));
  }

  // Runs the program here with the argument text; env is put before it
  // (for example "env EVALUATE_CODEPAGE=1252").
  program_result evaluate(const std::string& args = "", const std::string& env = "") {
    program_result r;
    r.out = testing_support::run_command(
        env + " " + testing_support::program("evaluate") + " " + args + " 2>stderr.txt </dev/null", &r.code);
    r.err = testing_support::read_file("stderr.txt");
    std::filesystem::remove("stderr.txt");
    return r;
  }

  // The same in this process, on the given services.
  program_result evaluate_on(dos::services& services, std::vector<const char*> args = {}) {
    captured_stream out;
    captured_stream err;
    args.insert(args.begin(), "evaluate");
    program_result r;
    r.code = evaluation::evaluate(static_cast<int>(args.size()), args.data(), services, out.get(), err.get());
    r.out = out.text();
    r.err = err.text();
    return r;
  }
};

// The part of a console or best.txt text from the first `from` on, up to
// (not including) the first `to` after it; to the end when `to` is empty.
inline std::string between(const std::string& text, const std::string& from, const std::string& to = "") {
  const size_t start = text.find(from);
  if (start == std::string::npos) return "";
  if (to.empty()) return text.substr(start);
  const size_t end = text.find(to, start + from.size());
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace app_testing
