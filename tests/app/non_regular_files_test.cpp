// Names of the evaluation that reach no regular file: a FIFO, a socket or
// a device at a competition file, a line file, a sorted file, best.txt or
// a report. None may stall the evaluation (a FIFO nobody opens at the
// other end would block its open for good) and none is written in place:
// each is refused, named with what it is.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/app/season_fixture.h"

namespace {

using testing_support::program;
using testing_support::read_file;
using testing_support::run_command;

// A socket bound at name; the descriptor stays open while the test runs.
int bind_socket(const std::string& name) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return -1;
  return fd;
}

class SpecialFiles : public app_testing::SeasonDir {};

TEST_F(SpecialFiles, NoneStallsTheEvaluationAndEachIsRefusedByName) {
  const struct {
    const char* name;
    const char* kind;  // "fifo", "socket", "device"
    const char* args;
    int code;
    const char* message;  // a line of standard error
  } cases[] = {
      {"WKN3.dbf", "fifo", "", 1,
       "evaluate: WKN3.dbf is a FIFO, not a regular file; competition 3 gets no run"},
      {"WKN4.dbf", "socket", "", 1,
       "evaluate: WKN4.dbf is a socket, not a regular file; competition 4 gets no run"},
      {"S3.t", "fifo", "", 1, "evaluate: S3.t is a FIFO, not a regular file; competition 3 gets no run"},
      {"S8.t", "device", "", 1, "evaluate: S8.t is a device, not a regular file; competition 8 gets no run"},
      {"sorted.w", "fifo", "", 1,
       "evaluate: sorted.w is a FIFO, not a regular file; its second run was not started"},
      {"best.txt", "fifo", "", 1,
       "evaluate: best.txt is left as it was: it could not be written (is a FIFO, not a regular file)"},
      {"r.xlsx", "fifo", "--xlsx r.xlsx", 2, "evaluate: --xlsx r.xlsx: is a FIFO, not a regular file"},
      {"r.csv", "device", "--csv r.csv", 2, "evaluate: --csv r.csv: is a device, not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(c.name);
    const std::string kind = c.kind;
    int socket_fd = -1;
    if (kind == "fifo") {
      ASSERT_EQ(::mkfifo(c.name, 0600), 0);
    } else if (kind == "socket") {
      socket_fd = bind_socket(c.name);
      ASSERT_GE(socket_fd, 0);
    } else {
      std::filesystem::create_symlink("/dev/null", c.name);
    }
    int code = -1;
    const std::string out =
        run_command("timeout 60 " + program("evaluate") + " " + c.args + " 2>stderr.txt </dev/null", &code);
    const std::string err = read_file("stderr.txt");
    ASSERT_NE(code, 124) << "evaluate hung";
    EXPECT_EQ(code, c.code);
    EXPECT_NE(err.find(std::string(c.message) + "\n"), std::string::npos) << err;
    // Left as it was.
    const bool unchanged = kind == "fifo"     ? std::filesystem::is_fifo(c.name)
                           : kind == "socket" ? std::filesystem::is_socket(c.name)
                                              : std::filesystem::is_symlink(c.name);
    EXPECT_TRUE(unchanged);
    // Refused before any run: nothing on the screen.
    EXPECT_EQ(out.empty(), c.code == 2);
    if (socket_fd >= 0) ::close(socket_fd);
    std::filesystem::remove(c.name);
    if (std::string(c.name).rfind("WKN", 0) == 0)
      std::filesystem::copy_file(testing_support::source_path(std::string("examples/season/") + c.name),
                                 c.name);
  }
}

}  // namespace
