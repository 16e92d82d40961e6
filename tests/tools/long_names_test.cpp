// sortrun takes file names as long as the system does: input, output and
// collating-file names of 64, 200 and up to 4,095 characters (folders
// within folders), and a work drive in a folder of such a name.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

using testing_support::program;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::write_file;

// The first `length` characters of a relative name, folders of 200
// characters (made here) and at most 200 of the last name; each case adds
// the last name's final letter.
std::string nested_name(size_t length, char fill) {
  std::string name;
  while (length - name.size() > 200) name += std::string(200, fill) + "/";
  if (!name.empty()) std::filesystem::create_directories(name);
  return name + std::string(length - name.size(), fill);
}

class SortrunLongNames : public testing_support::ScratchDir {
 protected:
  std::string sortrun(const std::string& args, int* code) {
    return run_command(program("sortrun") + " " + args + " 2>stderr.txt", code);
  }
};

TEST_F(SortrunLongNames, InputOutputAndCollatingFileNamesUpToTheSystemsLimit) {
  // The output's temporary needs no room beside the name: an output name
  // may be as long as the others.
  const struct {
    size_t input;
    size_t output;
    size_t collating;
    char fill;  // of the case's folders
  } cases[] = {{63, 63, 63, 'a'}, {199, 199, 199, 'b'}, {4094, 4094, 4094, 'c'}};
  for (const auto& c : cases) {
    const std::string input = nested_name(c.input, c.fill) + "i";
    const std::string output = nested_name(c.output, c.fill) + "o";
    const std::string collating = nested_name(c.collating, c.fill) + "k";
    write_file(input, "b\r\nx\r\na\r\n");
    std::string weights = testing_support::joined("\xAC", std::string(8, '\0'));
    for (int v = 0; v < 256; ++v) weights += static_cast<char>(255 - v);  // backwards
    write_file(collating, weights);
    int code = -1;
    const std::string out = sortrun(
        input + " " + output + " 'ALTS (" + collating + ") OMIT (1,1,C,EQ,x) SORT (1,1,ALT,A)'", &code);
    EXPECT_EQ(code, 0) << c.input << read_file("stderr.txt").substr(0, 200);
    EXPECT_EQ(out, "records=2 status=0\n") << c.input;
    EXPECT_EQ(read_file(output), "b\r\na\r\n\x1A") << c.input;
    // A name used for input and output is still one file.
    sortrun(input + " " + input + " 'OMIT (1,1,C,EQ,x)'", &code);
    EXPECT_EQ(code, 1) << c.input;
    EXPECT_NE(read_file("stderr.txt").find("status 211"), std::string::npos) << c.input;
  }
}

// An output name of one part takes up to the file system's limit (255
// bytes), new or replacing a file; one byte more is refused with 210 and
// the system's reason before any input is opened (here a pipe that no
// one ever writes, which would hold the run).
TEST_F(SortrunLongNames, AnOutputNameUpToTheFileSystemsLimit) {
  write_file("IN.TXT", "b\r\na\r\n");
  for (const size_t length : {size_t{238}, size_t{239}, size_t{255}}) {
    for (const bool existing : {false, true}) {
      const std::string name = std::string(length - 1, 'o') + "O";
      if (existing) write_file(name, "old");
      int code = -1;
      EXPECT_EQ(sortrun("-- IN.TXT " + name + " 'SORT (1,1,C,A)'", &code), "records=2 status=0\n")
          << length << read_file("stderr.txt");
      EXPECT_EQ(read_file(name), "a\r\nb\r\n\x1A") << length;
      std::filesystem::remove(name);
    }
  }
  EXPECT_TRUE(testing_support::temporaries_left().empty());
  ASSERT_EQ(::mkfifo("NEVER.FIFO", 0600), 0);
  int code = -1;
  const std::string out = run_command("timeout 20 " + program("sortrun") + " -- NEVER.FIFO " +
                                          std::string(256, 'o') + " 'SORT (1,1,C,A)' 2>stderr.txt",
                                      &code);
  EXPECT_EQ(out, "records=0 status=210\n");
  EXPECT_NE(read_file("stderr.txt").find("File name too long"), std::string::npos) << read_file("stderr.txt");
}

// The work files and temporary files of a run that does not fit its memory
// go to the work drive's folder, whatever the length of its name.
TEST_F(SortrunLongNames, AWorkDriveInALongFolder) {
  const std::string folder = nested_name(3999, 'w') + "w";
  std::filesystem::create_directories(folder);
  // More lines than SORTRUN_MEMORY holds: they go to temporary files.
  std::string lines;
  for (int i = 0; i < 6000; ++i)
    lines += std::to_string((i * 7919) % 1000) + " line " + std::to_string(i) + "\r\n";
  write_file("IN.TXT", lines);
  int code = -1;
  const std::string settings =
      "SORTRUN_FREE_PARAGRAPHS=600 SORTRUN_MEMORY=64K SORTRUN_DRIVE_B=" + folder + " ";
  EXPECT_EQ(
      run_command("env SORTRUN_FREE_PARAGRAPHS=600 " + program("sortrun") + " IN.TXT REF.TXT 'S(1,3,C,D)'",
                  &code),
      "records=6000 status=0\n");
  EXPECT_EQ(run_command(
                "env " + settings + program("sortrun") + " IN.TXT OUT.TXT 'WORK (B) S(1,3,C,D)' 2>stderr.txt",
                &code),
            "records=6000 status=0\n")
      << read_file("stderr.txt");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_file("OUT.TXT"), read_file("REF.TXT"));
  EXPECT_TRUE(std::filesystem::is_empty(folder));  // nothing left behind
  // The folder is where they go: one that is not there fails the run.
  run_command("env " + settings + "SORTRUN_DRIVE_B=" + folder + "/gone " + program("sortrun") +
                  " IN.TXT OUT.TXT 'WORK (B) S(1,3,C,D)' >/dev/null 2>&1",
              &code);
  EXPECT_EQ(code, 1);
}

}  // namespace
