// The fault sweep over an evaluation of the sample season: every call of
// every DOS service fails in turn, and every read and write comes back
// short in turn, through the evaluation's public entry. After each run: no
// handle left open and no scratch ticket held, no temporary file left, the
// competition files byte for byte as they were, and every line file the
// sort runs write (S<n>.t, sorted.w, sorted.m) either absent or whole,
// never a part. When the fault falls into the sort runs and every run
// still reports status 0, all files are the clean evaluation's, best.txt
// included.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/evaluation.h"
#include "platform/faulty_dos.h"
#include "tests/app/app_helpers.h"
#include "tests/app/dbf_fixture.h"
#include "tests/support/sweep_faults.h"
#include "tests/support/test_support.h"

namespace {

using dos::service_call;
using testing_support::file_exists;
using testing_support::read_file;
using testing_support::source_path;
using testing_support::write_file;

using app_testing::kCompetitions;
// Memory enough for every run of the sample season in one pass; a small
// arena keeps the many evaluations of the sweep quick.
constexpr uint16_t kParagraphs = 3000;

std::vector<std::string> line_files() {
  std::vector<std::string> names = {"sorted.w", "sorted.m"};
  for (const int n : kCompetitions) names.push_back(testing_support::joined("S", n, ".t"));
  return names;
}

// True when both texts hold the same lines in any order: a file is whole.
// (Records with equal keys may come in another order when a failed run
// before kept some memory; that is no loss.)
std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  out.push_back(text.substr(start));
  std::sort(out.begin(), out.end());
  return out;
}

bool same_lines(const std::string& a, const std::string& b) { return sorted_lines(a) == sorted_lines(b); }

// The lines of a clean sorted file that come from the competitions whose
// first runs succeeded (statuses in the order of kCompetitions): what a
// sorted file holds when some first runs failed. A line names its
// competition in columns 55-56 ("Wk.07").
std::string lines_of_succeeded(const std::string& clean, const std::vector<int>& statuses) {
  std::string out;
  size_t start = 0;
  for (size_t nl; (nl = clean.find('\n', start)) != std::string::npos; start = nl + 1) {
    const std::string line = clean.substr(start, nl + 1 - start);
    const int competition = line.size() > 56 ? std::atoi(line.substr(54, 2).c_str()) : 0;
    for (size_t i = 0; i < std::size(kCompetitions) && i < statuses.size(); ++i)
      if (kCompetitions[i] == competition && statuses[i] == 0) out += line;
  }
  return out + clean.substr(start);  // the end byte
}

using fault = testing_support::sweep_fault;

std::string fault_name(const fault& f) { return testing_support::sweep_fault_name(f); }

std::vector<fault> faults() { return testing_support::sweep_faults(); }

// What one evaluation leaves.
struct outcome {
  int exit_code = 0;
  std::vector<int> statuses;                 // of the twelve runs, from the console
  std::map<std::string, std::string> files;  // the line files and best.txt that exist
  testing_support::leftovers left;
  std::map<service_call, int> calls;
};

class EvaluationFaultSweep : public testing_support::ScratchDir, public ::testing::WithParamInterface<fault> {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    for (const int n : kCompetitions) {
      const std::string name = "WKN" + std::to_string(n) + ".dbf";
      season_[name] = read_file(source_path("examples/season/" + name));
      ASSERT_FALSE(season_[name].empty()) << name;
    }
  }

  void prepare() {
    for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
    for (const auto& [name, bytes] : season_) write_file(name, bytes);
  }

  // One evaluation; with sort_runs_only just the twelve sort runs.
  outcome evaluate_once(const std::function<void(dos::faulty_services&)>& arrange,
                        bool sort_runs_only = false) {
    prepare();
    dos::faulty_services services(kParagraphs);
    arrange(services);
    app_testing::captured_stream out;
    app_testing::captured_stream err;
    outcome o;
    if (sort_runs_only) {
      evaluation::evaluation_run run(services, out.get(), err.get());
      evaluation::run_sequence(run);
    } else {
      const char* argv[] = {"evaluate"};
      o.exit_code = evaluation::evaluate(1, argv, services, out.get(), err.get());
    }
    // "Status Code    = 0" (first runs), "Status Code    =0" (second runs)
    const std::string console = out.text();
    for (size_t at = 0; (at = console.find("Status Code", at)) != std::string::npos;) {
      at = console.find('=', at) + 1;
      o.statuses.push_back(std::atoi(console.c_str() + at));
    }
    std::vector<std::string> names = line_files();
    names.push_back("best.txt");
    for (const std::string& name : names)
      if (file_exists(name)) o.files[name] = read_file(name);
    o.left = testing_support::leftovers_of(services);
    for (const fault& f : faults()) o.calls[f.service] = services.calls(f.service);
    return o;
  }

  std::map<std::string, std::string> season_;
};

TEST_P(EvaluationFaultSweep, EveryCallFailsOrComesBackShortInTurn) {
  const fault f = GetParam();
  const outcome clean = evaluate_once([](dos::faulty_services&) {});
  ASSERT_EQ(clean.exit_code, 0);
  ASSERT_EQ(clean.statuses, std::vector<int>(12, 0));
  ASSERT_EQ(clean.files.size(), line_files().size() + 1);
  // The calls of the sort runs come first; the ranking stage's follow.
  const int in_sort_runs = evaluate_once([](dos::faulty_services&) {}, true).calls.at(f.service);
  const int calls = clean.calls.at(f.service);
  for (int n = 1; n <= calls; ++n) {
    const outcome o = evaluate_once([&](dos::faulty_services& d) {
      if (f.shorten) d.short_nth(f.service, n, 1);
      else d.fail_nth(f.service, n);
    });
    SCOPED_TRACE(fault_name(f) + " #" + std::to_string(n) +
                 (n <= in_sort_runs ? " (sort runs)" : " (ranking)"));
    testing_support::expect_nothing_left(o.left);
    for (const auto& [name, bytes] : season_)
      EXPECT_TRUE(read_file(name) == bytes) << "input changed: " << name;
    for (const std::string& name : line_files()) {
      const auto it = o.files.find(name);
      if (it != o.files.end()) {
        // A sorted file holds the lines of the competitions whose first runs
        // succeeded, all of them; a line file is whole.
        const bool sorted_file = name.rfind("sorted", 0) == 0;
        const std::string expected =
            sorted_file ? lines_of_succeeded(clean.files.at(name), o.statuses) : clean.files.at(name);
        EXPECT_TRUE(same_lines(it->second, expected)) << "a part of " << name;
      }
    }
    const bool all_ok = o.statuses == std::vector<int>(12, 0);
    if (n <= in_sort_runs && all_ok && o.exit_code == 0) {
      EXPECT_TRUE(o.files == clean.files) << "every run reports status 0, but the files differ";
    }
    if (HasFailure()) return;  // one broken call is enough to see
  }
}

INSTANTIATE_TEST_SUITE_P(Season, EvaluationFaultSweep, ::testing::ValuesIn(faults()),
                         [](const ::testing::TestParamInfo<fault>& param) {
                           return fault_name(param.param);
                         });

}  // namespace
