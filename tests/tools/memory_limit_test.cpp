// A run whose sorted passes cannot get the real memory they need fails
// with 255, leaves the output as it was and no temporary file behind,
// instead of ending the program.
#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

using testing_support::file_exists;
using testing_support::program;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::write_file;

class MemoryLimit : public testing_support::ScratchDir {};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST_F(MemoryLimit, PassesThatCannotBeKeptFailTheRunWith255) {
  // The address sanitizer reserves more address space than the limit.
  if (kSanitized) GTEST_SKIP() << "an address-space limit cannot be set under the address sanitizer";
  // 30 MB of lines, with room to keep them all in memory, in a process
  // whose address space the shell limits to 30 MB: too little for the
  // kept lines alone, however many of the 15 threads asked for start and
  // however the work is spread over them (each thread's stack and memory
  // pool takes address space too), yet enough to start and read.
  ASSERT_EQ(run_command(program("gen_lines") + " 375000 5 > IN.TXT", nullptr), "");
  write_file("OUT.TXT", "earlier output\r\n");
  int code = -1;
  const std::string out =
      run_command("bash -c 'ulimit -v 30000; SORTRUN_MEMORY=8G SORTRUN_THREADS=15 " + program("sortrun") +
                      " IN.TXT OUT.TXT \"S(1,20,C,A)\"' 2>stderr.txt",
                  &code);
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("status=255"), std::string::npos) << out;
  EXPECT_NE(read_file("stderr.txt").find("status 255"), std::string::npos) << read_file("stderr.txt");
  // The message names the budget and what the run needed.
  EXPECT_NE(read_file("stderr.txt").find("needed up to 8286 MB: SORTRUN_MEMORY=8G and an allowance of 94 MB"),
            std::string::npos)
      << read_file("stderr.txt");
  EXPECT_EQ(read_file("OUT.TXT"), "earlier output\r\n");
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "IN.TXT" || name == "OUT.TXT" || name == "stderr.txt") << name << " left behind";
  }
  // Without the limit the same run succeeds.
  const std::string again =
      run_command("SORTRUN_MEMORY=8G " + program("sortrun") + " IN.TXT OUT.TXT 'S(1,20,C,A)'", &code);
  EXPECT_EQ(code, 0) << again;
  EXPECT_TRUE(file_exists("OUT.TXT"));
}

}  // namespace
