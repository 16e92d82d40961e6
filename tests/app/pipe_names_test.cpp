// A pipe at one of the evaluation's names (a competition file, a first
// run's output, a merged file) holds nothing up: the run concerned is
// refused at once, naming the file, and the pipe is left as it was.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

using testing_support::program;
using testing_support::read_file;
using testing_support::source_path;

class EvaluatePipes : public testing_support::ScratchDir {};

TEST_F(EvaluatePipes, APipeAtAnEvaluationNameIsRefusedWithoutWaiting) {
  const struct {
    const char* pipe;
    const char* said;  // in the message about it
  } cases[] = {
      {"WKN3.dbf", "WKN3.dbf: not a regular file"},
      {"S3.t", "S3.t: not a regular file"},
      {"sorted.w", "sorted.w"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pipe);
    for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
    for (const char* file : {"WKN3.dbf", "WKN4.dbf"})
      if (std::string(file) != c.pipe) std::filesystem::copy_file(source_path(std::string("examples/season/") + file), file);
    ASSERT_EQ(::mkfifo(c.pipe, 0600), 0);
    int code = -1;
    testing_support::run_command("timeout 60 " + program("evaluate") + " >stdout.txt 2>stderr.txt", &code);
    EXPECT_EQ(code, 1);  // not 124: the timeout
    const std::string err = read_file("stderr.txt");
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    EXPECT_TRUE(std::filesystem::is_fifo(c.pipe));
  }
}

}  // namespace
