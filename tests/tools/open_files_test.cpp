// A low limit of open files (ulimit -n): a run whose passes go to work
// files and one whose kept runs go to temporary files merge fewer at a
// time, and write what they write without the limit.
#include <string>

#include "tests/support/test_support.h"

namespace {

using testing_support::program;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::write_file;

class OpenFiles : public testing_support::ScratchDir {};

TEST_F(OpenFiles, ALowLimitMergesMoreOftenAndWritesTheSameBytes) {
  std::string lines;
  for (int i = 0; i < 20000; ++i) lines += std::to_string(10000000 + (i * 7919) % 20000) + " line\r\n";
  write_file("IN.TXT", lines);
  const struct {
    const char* name;
    const char* control;  // the Z key takes the cascade, the C key keeps its runs
  } runs[] = {{"cascade", "S(1,8,Z,A)"}, {"temporaries", "S(1,8,C,A)"}};
  for (const auto& r : runs) {
    SCOPED_TRACE(r.name);
    const std::string run =
        "SORTRUN_FREE_PARAGRAPHS=600 SORTRUN_MEMORY=64K " + program("sortrun") + " --quiet IN.TXT ";
    int code = -1;
    EXPECT_EQ(run_command(run + "FREE.TXT '" + r.control + "'", &code), "records=20000 status=0\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(run_command("ulimit -n 16 && " + run + "LOW.TXT '" + r.control + "' 2>&1", &code),
              "records=20000 status=0\n");
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(read_file("LOW.TXT") == read_file("FREE.TXT"));
    EXPECT_TRUE(testing_support::work_files_left().empty());
  }
}

}  // namespace
