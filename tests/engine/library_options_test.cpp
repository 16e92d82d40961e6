// The options of the library's C entries: the total-order merge, the
// threads and memory of SORTRUN_THREADS and SORTRUN_MEMORY with a
// library's defaults, and a refused setting taken as the default without
// a failure or a word printed.
#include "engine/library_options.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Under AddressSanitizer the allocator is the sanitizer's own.
#if defined(__SANITIZE_ADDRESS__)
#define ALLOCATOR_OF_THE_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ALLOCATOR_OF_THE_SANITIZER 1
#endif
#endif

#include "engine/core/status_codes.h"
#include "engine/run_options_environment.h"
#include "engine/run_sort.h"
#include "platform/dos.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::file_exists;
using testing_support::ScopedEnv;
using testing_support::work_files_left;
using testing_support::write_file;

// The library's default: the CPUs the process may use (its affinity mask
// and its cgroup's quota, as taskset or a container sets them; not the
// machine's count), at most four.
uint16_t default_threads() { return static_cast<uint16_t>(std::min(dos::online_cores(), 4u)); }

struct setting_case {
  const char* name;
  const char* threads;    // SORTRUN_THREADS, null: unset
  const char* memory;     // SORTRUN_MEMORY, null: unset
  uint16_t want_threads;  // 0: the default
  uint64_t want_memory;   // 0: the default
};

const setting_case kSettings[] = {
    {"Unset", nullptr, nullptr, 0, 0},
    {"Given", "2", "1M", 2, uint64_t{1} << 20},
    {"MoreThreadsThanTheDefaultWhenAsked", "16", "3G", 16, uint64_t{3} << 30},
    {"ThreadsOutOfRange", "300", nullptr, 0, 0},
    {"ThreadsZero", "0", nullptr, 0, 0},
    {"ThreadsNotANumber", "four", nullptr, 0, 0},
    {"MemoryZero", nullptr, "0", 0, 0},
    {"MemoryBadSuffix", nullptr, "12X", 0, 0},
    {"MemoryEmpty", nullptr, "", 0, 0},
    {"BothRefused", "-1", "lots", 0, 0},
};

class LibraryOptions : public ::testing::TestWithParam<setting_case> {};

TEST_P(LibraryOptions, SettingsOrTheLibrarysDefaults) {
  const setting_case& c = GetParam();
  ScopedEnv threads("SORTRUN_THREADS", c.threads);
  ScopedEnv memory("SORTRUN_MEMORY", c.memory);
  const engine::run_options options = engine::library_run_options();
  EXPECT_EQ(options.merge, engine::merge_schedule::total_order);
  EXPECT_EQ(options.threads, c.want_threads != 0 ? c.want_threads : default_threads());
  if (c.want_memory != 0) {
    EXPECT_EQ(options.memory_bytes, c.want_memory);
  } else {  // the default follows the memory available, which may change meanwhile
    EXPECT_LE(options.memory_bytes, engine::default_memory_bytes());
    EXPECT_GE(options.memory_bytes, uint64_t{64} << 20);
  }
  EXPECT_FALSE(options.lf_line_ends);
  EXPECT_EQ(options.listener, nullptr);
}

// Bound to one CPU (as under taskset -c 0), the library's default is one
// thread, however many the machine has.
TEST(LibraryOptionsOnOneCpu, TheDefaultFollowsTheAffinityMask) {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  ASSERT_EQ(::sched_getaffinity(0, sizeof mask, &mask), 0);
  int first = 0;
  while (first < CPU_SETSIZE && !CPU_ISSET(first, &mask)) ++first;
  ASSERT_LT(first, CPU_SETSIZE);
  ScopedEnv threads("SORTRUN_THREADS", nullptr);
  uint16_t got = 0;
  std::thread t([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    got = engine::library_run_options().threads;
  });
  t.join();
  EXPECT_EQ(got, 1);
}

// The default follows the machine: never more than sortrun's own, nor
// than half of the memory available now, and never below 64 MB.
TEST(LibraryMemory, SortrunsDefaultWithinHalfOfTheAvailableMemory) {
  ScopedEnv memory("SORTRUN_MEMORY", nullptr);
  const uint64_t bytes = engine::library_memory_bytes();
  EXPECT_LE(bytes, engine::default_memory_bytes());
  EXPECT_GE(bytes, uint64_t{64} << 20);
  const uint64_t available = dos::available_memory_bytes();
  if (available != 0) {
    EXPECT_LE(bytes, std::max(uint64_t{64} << 20, available / 2 + (uint64_t{64} << 20)));
  } else {
    EXPECT_EQ(bytes, engine::default_memory_bytes());
  }
}

INSTANTIATE_TEST_SUITE_P(Environment, LibraryOptions, ::testing::ValuesIn(kSettings),
                         [](const ::testing::TestParamInfo<setting_case>& c) {
                           return std::string(c.param.name);
                         });

// 400 lines of 10 bytes: two passes in 600 paragraphs.
std::string lines() {
  std::string s;
  for (int i = 0; i < 400; ++i) {
    const std::string key = std::to_string((i * 37) % 400 + 100000);
    s += key + "..\r\n";
  }
  return s;
}

class LibraryRun : public testing_support::ScratchDir {};

// The C entries merge by the total order: a run whose output cannot be
// created at its final merge leaves no work files behind, where the
// cascade of work files (run_sort_with without options) leaves its two
// strings, as a failed cascade does.
TEST_F(LibraryRun, TheCEntriesMergeByTheTotalOrder) {
  ScopedEnv paragraphs("SORTRUN_FREE_PARAGRAPHS", "600");
  write_file("IN", lines());
  int16_t count = 0, status = 0;
  ASSERT_EQ(run_sort("IN", "NODIR/OUT", "SORT (1,6,C,A)", &count, &status), 0);
  EXPECT_EQ(status, engine::status::kCreateDestination);
  EXPECT_TRUE(work_files_left().empty());
  uint32_t full = 0;
  EXPECT_EQ(run_sort_ex("IN", "NODIR/OUT", "SORT (1,6,C,A)", nullptr, &full),
            engine::status::kCreateDestination);
  EXPECT_TRUE(work_files_left().empty());

  const testing_support::run_result cascade = testing_support::sort_run("IN", "NODIR/OUT", "SORT (1,6,C,A)");
  EXPECT_EQ(cascade.status, engine::status::kCreateDestination);
  EXPECT_TRUE(file_exists("SORTWORK.001") && file_exists("SORTWORK.002"));
}

// Refused settings: the run goes on with the defaults and says nothing.
TEST_F(LibraryRun, RefusedSettingsNeitherFailNorPrint) {
  ScopedEnv threads("SORTRUN_THREADS", "many");
  ScopedEnv memory("SORTRUN_MEMORY", "-5");
  write_file("IN", lines());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  uint32_t count = 0;
  const int status = run_sort_ex("IN", "OUT", "SORT (1,6,C,A)", nullptr, &count);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count, 400u);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  EXPECT_TRUE(file_exists("OUT"));
}

#if defined(__GLIBC__) && !defined(ALLOCATOR_OF_THE_SANITIZER)
// The blocks the C library holds in mappings of their own, as malloc_info
// reports them.
size_t own_mappings() {
  char* text = nullptr;
  size_t length = 0;
  FILE* report = open_memstream(&text, &length);
  if (!report) return SIZE_MAX;
  malloc_info(0, report);
  std::fclose(report);
  const std::string xml(text, length);
  std::free(text);
  const std::string total = "<total type=\"mmap\" count=\"";
  const size_t at = xml.find(total);
  return at == std::string::npos ? SIZE_MAX : std::strtoul(xml.c_str() + at + total.size(), nullptr, 10);
}

// A run of the library on several threads leaves the allocator of the
// program that calls it as it was: a large block freed still raises the
// size from which the C library maps blocks of their own, so a smaller
// block after it comes from the heap. (Had the run fixed that size at a
// megabyte, the smaller block would be mapped.) The exit code: 0 as it
// should be, 1 the block was mapped, 2 the run failed.
int smaller_block_after_a_threaded_run() {
  run_sort_options options = RUN_SORT_OPTIONS_INIT;
  options.threads = 4;
  uint32_t count = 0;
  if (run_sort_ex("IN", "OUT", "SORT (1,6,C,A)", &options, &count) != 0 || count != 400) return 2;
  static void* volatile block;
  block = std::malloc(size_t{8} << 20);
  std::free(block);
  const size_t before = own_mappings();
  block = std::malloc(size_t{2} << 20);
  const size_t after = own_mappings();
  std::free(block);
  return before != SIZE_MAX && after == before ? 0 : 1;
}

// In a child process, whose allocator no other test touches after the fork.
TEST_F(LibraryRun, LeavesTheCallersAllocatorAsItWas) {
  write_file("IN", lines());
  EXPECT_EXIT(::_exit(smaller_block_after_a_threaded_run()), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
