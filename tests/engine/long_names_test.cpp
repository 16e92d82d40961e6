// Names longer than the design's 63 characters. A run whose options take
// the system's longest names reads, writes and collates through names of
// 64, 200 and 4,095 characters (folders within folders); a run with the
// default options (run_sort's) refuses the same names as before, with the
// code of the file concerned; a name longer than the run takes is refused
// before the system sees it, and the facts say how long a name may be.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/run_options.h"
#include "engine/core/settings.h"
#include "engine/core/status_codes.h"
#include "platform/faulty_dos.h"
#include "tests/support/test_support.h"

namespace {

using dos::service_call;
using testing_support::read_file;
using testing_support::write_file;

// A relative name of exactly `length` characters: folders of 200
// characters (made here) and a file name of at most 201 behind them.
std::string nested_name(size_t length, char fill) {
  std::string name;
  while (length - name.size() > 201) name += std::string(200, fill) + "/";
  if (!name.empty()) std::filesystem::create_directories(name);
  return name + std::string(length - name.size(), fill);
}

// A collating file that orders the bytes backwards.
std::string backward_collating_file() {
  std::string bytes = testing_support::joined("\xAC", std::string(8, '\0'));
  for (int v = 0; v < 256; ++v) bytes += static_cast<char>(255 - v);
  return bytes;
}

enum class role { input, output, collating_file };

struct name_case {
  const char* name;
  role where;
  size_t length;
  uint16_t refused;  // the status of a run whose names are the design's
};

void PrintTo(const name_case& c, std::ostream* os) { *os << c.name; }

class LongNames : public testing_support::ScratchDir, public ::testing::WithParamInterface<name_case> {
 protected:
  struct outcome {
    uint16_t status = 0;
    uint32_t records = 0;
    engine::failure_facts facts;
  };

  // A run that names the long file in its place; the others are short.
  outcome run(const name_case& c, const std::string& name, bool long_names) {
    std::string input = "IN";
    std::string output = "OUT";
    std::string control = "OMIT (1,1,C,EQ,x) SORT (1,1,C,A)";
    switch (c.where) {
      case role::input: input = name; break;
      case role::output: output = name; break;
      case role::collating_file: control = "ALTS (" + name + ") SORT (1,1,ALT,A)"; break;
    }
    engine::run_options options;
    if (long_names) options.max_name_length = static_cast<uint16_t>(engine::kLongestSystemName);
    outcome o;
    options.failure = &o.facts;
    int16_t count = 0;
    int16_t status = 0;
    engine::run_sort_with(services, options, input.c_str(), output.c_str(), control.c_str(), &count, &status,
                          &o.records);
    o.status = static_cast<uint16_t>(status);
    return o;
  }

  // The files of a run, one of them under `name`.
  void write_files(const name_case& c, const std::string& name) {
    const std::string records = "b\r\nx\r\na\r\nc\r\n";
    write_file(c.where == role::input ? name : "IN", records);
    if (c.where == role::collating_file) write_file(name, backward_collating_file());
  }

  dos::faulty_services services{600};
};

constexpr uint16_t kText = engine::status::kTextTooLong;  // a text of the design holds 255 characters

TEST_P(LongNames, AreTakenWhenTheRunTakesTheSystemsNames) {
  const name_case& c = GetParam();
  const std::string name = nested_name(c.length, 'n');
  write_files(c, name);
  const outcome o = run(c, name, true);
  ASSERT_EQ(o.status, engine::status::kOk) << o.facts.file;
  if (c.where == role::collating_file) {
    EXPECT_EQ(o.records, 4u);
    EXPECT_EQ(read_file("OUT"), "x\r\nc\r\nb\r\na\r\n\x1A");
  } else {
    EXPECT_EQ(o.records, 3u);
    EXPECT_EQ(read_file(c.where == role::output ? name : "OUT"), "a\r\nb\r\nc\r\n\x1A");
  }
}

TEST_P(LongNames, AreRefusedAsBeforeWithTheDesignsNames) {
  const name_case& c = GetParam();
  const std::string name = nested_name(c.length, 'n');
  write_files(c, name);
  const int opens = services.calls(service_call::open);
  const int creates = services.calls(service_call::create);
  const outcome o = run(c, name, false);
  EXPECT_EQ(o.status, c.refused);
  if (c.refused == kText) return;  // the whole text is refused
  if (c.where == role::collating_file) {
    // Refused while the statements are read: nothing was opened.
    EXPECT_EQ(services.calls(service_call::open), opens);
    return;
  }
  EXPECT_EQ(o.facts.cause, engine::failure_cause::name_too_long);
  EXPECT_EQ(o.facts.file, name);
  EXPECT_EQ(o.facts.longest_name, 63);
  if (c.where == role::output) {
    EXPECT_EQ(services.calls(service_call::create), creates);
  }
}

// The longest output name leaves room for the temporary file that is
// written beside it (its name is the output's with ".<process>-<n>.tmp").
constexpr size_t kLongestOutput = engine::kLongestSystemName - 32;
constexpr uint16_t kAlts = engine::status::operand(engine::kStmtAlts);

INSTANTIATE_TEST_SUITE_P(
    Names, LongNames,
    ::testing::Values(name_case{"Input64", role::input, 64, engine::status::kOpenInput},
                      name_case{"Input200", role::input, 200, engine::status::kOpenInput},
                      name_case{"Input4095", role::input, engine::kLongestSystemName, kText},
                      name_case{"Output64", role::output, 64, engine::status::kCreateDestination},
                      name_case{"Output200", role::output, 200, engine::status::kCreateDestination},
                      name_case{"Output4063", role::output, kLongestOutput, kText},
                      name_case{"CollatingFile64", role::collating_file, 64, kAlts},
                      name_case{"CollatingFile200", role::collating_file, 200, kAlts},
                      name_case{"CollatingFile4095", role::collating_file, engine::kLongestSystemName,
                                kText}),
    [](const ::testing::TestParamInfo<name_case>& p) { return std::string(p.param.name); });

// One character more than the system takes: the same codes, before the
// system sees the name, and the facts give the system's limit.
TEST_F(LongNames, PastTheSystemsLimitAreRefused) {
  const std::string name(engine::kLongestSystemName + 1, 'n');
  write_file("IN", "a\r\n");
  const struct {
    role where;
    uint16_t status;
  } cases[] = {{role::input, engine::status::kOpenInput},
               {role::output, engine::status::kCreateDestination},
               {role::collating_file, engine::status::operand(engine::kStmtAlts)}};
  for (const auto& c : cases) {
    const int opens = services.calls(service_call::open);
    const int creates = services.calls(service_call::create);
    const outcome o = run(name_case{"", c.where, name.size(), 0}, name, true);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(services.calls(service_call::create), creates);
    if (c.where == role::collating_file) {
      EXPECT_EQ(services.calls(service_call::open), opens);
      continue;
    }
    EXPECT_EQ(o.facts.cause, engine::failure_cause::name_too_long);
    EXPECT_EQ(o.facts.file, name);
    EXPECT_EQ(o.facts.longest_name, engine::kLongestSystemName);
  }
}

}  // namespace
