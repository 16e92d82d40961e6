// The settings of how a sort run is carried out: SORTRUN_MEMORY and
// SORTRUN_THREADS, read into the run options.
#include "engine/run_options_environment.h"

#include <cstdint>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/dos.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::ScopedEnv;

// One row of the SORTRUN_MEMORY table. The bytes field is compared for accepted texts alone, so
// refused rows just carry 0.
struct memory_case {
  const char* name;
  const char* text;
  bool accepted;
  uint64_t bytes;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// message instead of the raw bytes of the struct.
void PrintTo(const memory_case& c, std::ostream* os) { *os << c.name; }

class MemorySetting : public ::testing::TestWithParam<memory_case> {};

TEST_P(MemorySetting, ReadsBytesWithAnOptionalSuffix) {
  const memory_case& c = GetParam();
  ScopedEnv env("SORTRUN_MEMORY", c.text);
  // Starts at 1, a value that no accepted row expects, so a call that returns true without storing
  // anything fails the comparison.
  uint64_t bytes = 1;
  std::string error;
  EXPECT_EQ(engine::memory_setting(bytes, error), c.accepted);
  if (c.accepted) {
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_TRUE(error.empty());
  } else {
    EXPECT_NE(error.find("SORTRUN_MEMORY"), std::string::npos) << error;
  }
}

// The two overflow rows fail at different steps. 99999999999999999999 is itself beyond 64 bits,
// while 17179869184 is 2^34 and fits, but the G multiplies it by 2^30 and gives 2^64, one more
// than a uint64_t holds.
INSTANTIATE_TEST_SUITE_P(
    Texts, MemorySetting,
    ::testing::Values(memory_case{"PlainBytes", "100000", true, 100000},
                      memory_case{"Kilobytes", "745K", true, 745u * 1024},
                      memory_case{"LowerCaseMegabytes", "64m", true, 64u << 20},
                      memory_case{"Gigabytes", "2G", true, uint64_t{2} << 30},
                      memory_case{"Empty", "", false, 0}, memory_case{"Zero", "0", false, 0},
                      memory_case{"SuffixAlone", "K", false, 0},
                      memory_case{"UnknownSuffix", "12T", false, 0},
                      memory_case{"TwoSuffixes", "1KK", false, 0}, memory_case{"Negative", "-5", false, 0},
                      memory_case{"TooLarge", "99999999999999999999", false, 0},
                      memory_case{"TooLargeWithSuffix", "17179869184G", false, 0}),
    [](const ::testing::TestParamInfo<memory_case>& p) { return std::string(p.param.name); });

// The default depends on the machine's memory, so the test checks its range, 64 MiB to 4 GiB, and
// then that an unset variable yields the same number.
TEST(MemorySettingDefault, IsAQuarterOfTheMachineWithinItsBounds) {
  const uint64_t d = engine::default_memory_bytes();
  EXPECT_GE(d, uint64_t{64} << 20);
  EXPECT_LE(d, uint64_t{4} << 30);
  ::unsetenv("SORTRUN_MEMORY");
  uint64_t bytes = 0;
  std::string error;
  ASSERT_TRUE(engine::memory_setting(bytes, error));
  EXPECT_EQ(bytes, d);
}

TEST(ThreadsSetting, TakesOneTo256AndDefaultsToTheCores) {
  struct row {
    const char* text;
    bool accepted;
    uint16_t threads;
  };
  // 256 and 257 stand on both sides of the upper limit. 99999999999 does not even fit in 32 bits,
  // so it must be refused and not cut down to a number in range.
  const row rows[] = {{"1", true, 1},    {"15", true, 15}, {"256", true, 256}, {"0", false, 0},
                      {"257", false, 0}, {"", false, 0},   {"4x", false, 0},   {"99999999999", false, 0}};
  for (const row& r : rows) {
    ScopedEnv env("SORTRUN_THREADS", r.text);
    uint16_t threads = 0;
    std::string error;
    EXPECT_EQ(engine::threads_setting(threads, error), r.accepted) << r.text;
    if (r.accepted) {
      EXPECT_EQ(threads, r.threads) << r.text;
    } else {
      EXPECT_NE(error.find("SORTRUN_THREADS"), std::string::npos) << r.text;
    }
  }
  ::unsetenv("SORTRUN_THREADS");
  uint16_t threads = 0;
  std::string error;
  ASSERT_TRUE(engine::threads_setting(threads, error));
  // The number of cores varies between machines, so only the lower limit can be checked here.
  EXPECT_GE(threads, 1);
}

TEST(FreeParagraphsSetting, ParsesCapsAndRefuses) {
  struct row {
    const char* value;
    bool ok;
    uint16_t paragraphs;
  };
  // Unlike the memory and thread settings, a number that is too large is lowered to 46561 and
  // accepted. Zero is valid here, and a null value stands for an unset variable, which gives the
  // default.
  const row rows[] = {
      {nullptr, true, dos::kDefaultFreeParagraphs},
      {"600", true, 600},
      {"0", true, 0},
      {"46561", true, 46561},
      {"46562", true, 46561},
      {"99999999999999999999", true, 46561},
      {"", false, 0},
      {"abc", false, 0},
      {"12k", false, 0},
      {"-5", false, 0},
      {" 600", false, 0},
  };
  for (const row& r : rows) {
    ScopedEnv env("SORTRUN_FREE_PARAGRAPHS", r.value);
    uint16_t p = 1;
    std::string error;
    // Streaming a null char pointer is undefined, so the unset row needs a text of its own in the
    // message.
    EXPECT_EQ(engine::free_paragraphs_setting(p, error), r.ok) << (r.value ? r.value : "(unset)");
    if (r.ok) {
      EXPECT_EQ(p, r.paragraphs) << (r.value ? r.value : "(unset)");
    } else {
      EXPECT_NE(error.find("SORTRUN_FREE_PARAGRAPHS"), std::string::npos);
    }
  }
}

}  // namespace
