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

}  // namespace
