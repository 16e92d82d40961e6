// The output file as an ordinary user meets it: an existing output the
// user may not write is refused (210) with a message that says so, as a
// shell's redirection refuses it; a folder where the temporary output
// cannot be made is named with the system's reason. Run as a user who is
// not root: through setpriv when the tests run as root, else as the user
// running them.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

using testing_support::program;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::write_file;

class OutputPermissions : public testing_support::ScratchDir {
 protected:
  // The command prefix that runs a program as a user who is not root;
  // empty when the tests already run as one. False when not possible.
  bool as_ordinary_user(std::string& prefix) {
    if (::geteuid() != 0) return true;
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    int code = -1;
    run_command(prefix + program("sortrun") + " --version >/dev/null 2>&1", &code);
    if (code != 0) return false;
    // The user must reach the folder; it writes only where it is allowed.
    ::chmod(".", 0777);
    return true;
  }
};

TEST_F(OutputPermissions, AnOutputTheUserMayNotWriteIsRefused) {
  std::string prefix;
  if (!as_ordinary_user(prefix)) GTEST_SKIP() << "no way to run as a user who is not root";
  write_file("IN.TXT", "b\r\na\r\n");
  write_file("RO.TXT", "read only");
  ASSERT_EQ(::chmod("IN.TXT", 0644), 0);
  ASSERT_EQ(::chmod("RO.TXT", 0444), 0);
  if (!prefix.empty()) {
    ASSERT_EQ(::chown("RO.TXT", 65534, 65534), 0);  // the user's own, but read-only
  }
  int code = -1;
  const std::string out =
      run_command(prefix + program("sortrun") + " IN.TXT RO.TXT 'S(1,1,C,A)' 2>stderr.txt", &code);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out, "records=0 status=210\n");
  EXPECT_EQ(read_file("stderr.txt"),
            "sortrun: status 210: the output file or a work file could not be created\n"
            "sortrun: RO.TXT: the output file exists and may not be written (Permission denied)\n");
  EXPECT_EQ(read_file("RO.TXT"), "read only");
}

TEST_F(OutputPermissions, AFolderWithoutRoomForTheTemporaryOutputIsNamed) {
  std::string prefix;
  if (!as_ordinary_user(prefix)) GTEST_SKIP() << "no way to run as a user who is not root";
  std::filesystem::create_directory("closed");
  write_file("IN.TXT", "b\r\na\r\n");
  write_file("closed/OUT.TXT", "old");
  ASSERT_EQ(::chmod("IN.TXT", 0644), 0);
  ASSERT_EQ(::chmod("closed/OUT.TXT", 0666), 0);  // writable, in a folder that is not
  ASSERT_EQ(::chmod("closed", 0555), 0);
  int code = -1;
  run_command(prefix + program("sortrun") + " IN.TXT closed/OUT.TXT 'S(1,1,C,A)' 2>stderr.txt", &code);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(read_file("stderr.txt"),
            "sortrun: status 210: the output file or a work file could not be created\n"
            "sortrun: cannot create the temporary output in " +
                std::filesystem::canonical("closed").string() + ": Permission denied\n");
  EXPECT_EQ(read_file("closed/OUT.TXT"), "old");
  ::chmod("closed", 0755);
}

// A current folder the user may not write: runs that need no work file
// there (standard input to standard output, a file sorted into a folder
// elsewhere, a run held in memory) never touch it; a run that needs work
// files there is refused with 249, naming the folder and the reason.
TEST_F(OutputPermissions, AReadOnlyFolderRefusesOnlyTheRunsThatWriteWorkFilesThere) {
  std::string prefix;
  if (!as_ordinary_user(prefix)) GTEST_SKIP() << "no way to run as a user who is not root";
  std::filesystem::create_directory("ro");
  std::filesystem::create_directory("w");
  std::string lines;
  for (int i = 0; i < 400; ++i) lines += std::to_string(9000 - i * 7) + " line\r\n";
  write_file("ro/IN.TXT", lines);
  std::string many;
  for (int i = 0; i < 20000; ++i) many += std::to_string(100000 + (i * 7919) % 20000) + " line\r\n";
  write_file("ro/BIG.TXT", many);  // more than the least memory budget holds
  ASSERT_EQ(::chmod("ro/IN.TXT", 0644), 0);
  ASSERT_EQ(::chmod("ro/BIG.TXT", 0644), 0);
  ASSERT_EQ(::chmod("w", 0777), 0);
  ASSERT_EQ(::chmod("ro", 0555), 0);
  const std::string in_ro = "cd ro && " + prefix;
  const std::string sortrun = program("sortrun");
  int code = -1;
  EXPECT_EQ(
      run_command(in_ro + "sh -c \"printf 'b\\r\\na\\r\\n' | " + sortrun + " - - 'S(1,1,C,A)' 2>/dev/null\"",
                  &code),
      "a\r\nb\r\n\x1a");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(run_command(in_ro + sortrun + " IN.TXT ../w/OUT.TXT 'S(1,4,C,A)' 2>&1", &code),
            "records=400 status=0\n");
  EXPECT_EQ(code, 0);
  // Passes merged in memory by the total order need no work file either.
  EXPECT_EQ(run_command(in_ro + "env SORTRUN_FREE_PARAGRAPHS=600 " + sortrun +
                            " IN.TXT ../w/OUT2.TXT 'S(1,4,C,A)' 2>&1",
                        &code),
            "records=400 status=0\n");
  EXPECT_EQ(read_file("w/OUT2.TXT"), read_file("w/OUT.TXT"));
  const std::string refused = " status=249\n";  // behind the records kept so far
  const std::string why = "sortrun: no work-file set can be claimed in " +
                          std::filesystem::canonical("ro").string() + ": Permission denied\n";
  for (const char* run : {"env SORTRUN_FREE_PARAGRAPHS=600 {} IN.TXT ../w/OUT3.TXT 'S(1,4,Z,A)'",
                          "env SORTRUN_MEMORY=64K {} BIG.TXT ../w/OUT3.TXT 'S(1,6,C,A)'",
                          "{} IN.TXT ../w/OUT3.TXT 'BYPA (11,R) S(1,4,C,A)'"}) {
    std::string command = run;
    command.replace(command.find("{}"), 2, sortrun);
    const std::string out = run_command(in_ro + command + " 2>../stderr.txt", &code);
    EXPECT_EQ(code, 1) << command;
    EXPECT_TRUE(out.ends_with(refused)) << command << ": " << out;
    const std::string err = read_file("stderr.txt");
    EXPECT_NE(err.find(why), std::string::npos) << command << "\n" << err;
  }
  EXPECT_FALSE(testing_support::file_exists("w/OUT3.TXT"));
  ::chmod("ro", 0755);
}

}  // namespace
