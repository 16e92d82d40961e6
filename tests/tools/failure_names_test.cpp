// What sortrun says when a run fails on a name: the folder that holds a
// made-up name (not the folder a link there points to), the lock file of
// a USER set, TMPDIR by its value, the length a record may have, the
// input that an output would have replaced.
#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

using testing_support::program;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::write_file;

struct name_case {
  const char* name;
  const char* setup;    // shell commands run first in the scratch folder
  const char* command;  // {} stands for sortrun
  int status;
  // Lines expected on standard error; {here} stands for the scratch folder.
  const char* said;
};

const name_case kCases[] = {
    {"ALinkAtAWorkFileIsReportedWhereTheNameIs", "mkdir other; ln -s other/target SORTWORK.001",
     "SORTRUN_FREE_PARAGRAPHS=600 {} IN.TXT OUT.TXT 'S(1,4,Z,A)'", 210,
     "sortrun: SORTWORK.001 in {here} is a link, a folder, a pipe or another user's file, not a file of this "
     "run; it is left alone\n"},
    {"ALinkAtTheLockOfAUserSetIsNamed", "mkdir other; ln -s other/lock SORTWORK.50.LCK",
     "SORTRUN_FREE_PARAGRAPHS=600 {} IN.TXT OUT.TXT 'S(1,4,Z,A) USER (5)'", 249,
     "sortrun: SORTWORK.50.LCK in {here} is a link, a folder, a pipe or another user's file, not a file of "
     "this run; it is left alone\n"},
    {"AMissingTmpdirIsNamedByItsValue", "", "cat IN.TXT | TMPDIR={here}/none {} - OUT.TXT 'S(1,4,C,A)'", 214,
     "sortrun: standard input could not be kept in {here}/none (TMPDIR): No such file or directory\n"},
    {"ALineLongerThanARecordMayBeGivesTheLimit",
     "head -c 70000 /dev/zero | tr '\\0' a > LONG.TXT; printf '\\r\\n' >> LONG.TXT",
     "{} LONG.TXT OUT.TXT 'S(1,4,C,A)'", 245,
     "sortrun: LONG.TXT: a record is longer than the 65520 bytes that one record may hold (for text: no line "
     "end within them)\n"},
    // Long lines can meet the small part at the end of the sort area:
    // the message gives that part's room and the limit of a whole one.
    {"ALineThatMeetsTheSmallLastPartGivesItsRoom",
     "for n in 40005 40005 40005 32773 40005 40005 32005 65005 32772 32773; do head -c $n /dev/zero | tr "
     "'\\0' y >> LONG.TXT; printf '\\r\\n' >> LONG.TXT; done",
     "{} LONG.TXT OUT.TXT 'S(1,4,C,A)'", 245,
     "sortrun: LONG.TXT: a record is longer than the 256 bytes of the part of the sort area it had to fit "
     "into (for text: no line end within them); a whole part holds records of up to 65520 bytes\n"},
    {"AnInPlaceSortThatWouldLoseBytesNamesTheInput", "printf 'pear,3\\nfig,10\\napple,2\\n' > fruit.txt",
     "{} fruit.txt fruit.txt 'S(1,3,C,A)'", 326,
     "sortrun: fruit.txt: the output would replace this input, whose last 22 bytes were not read as "
     "records; it is left as it was\n"},
};

std::string with(std::string text, const std::string& key, const std::string& value) {
  for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

class FailureNames : public testing_support::ScratchDir, public ::testing::WithParamInterface<name_case> {};

TEST_P(FailureNames, SayWhereAndWhy) {
  const name_case& c = GetParam();
  std::string lines;
  for (int i = 0; i < 400; ++i) lines += std::to_string(9000 - i * 7) + " line\r\n";
  write_file("IN.TXT", lines);
  const std::string here = std::filesystem::current_path().string();
  int code = -1;
  if (*c.setup) run_command(c.setup, &code);
  const std::string command = with(with(c.command, "{}", program("sortrun")), "{here}", here);
  const std::string out = run_command(command + " 2>stderr.txt", &code);
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(out.ends_with(" status=" + std::to_string(c.status) + "\n")) << out;
  const std::string err = read_file("stderr.txt");
  EXPECT_NE(err.find(with(c.said, "{here}", here)), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists("other/target") || std::filesystem::exists("other/lock"));
}

INSTANTIATE_TEST_SUITE_P(Cases, FailureNames, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<name_case>& c) {
                           return std::string(c.param.name);
                         });

}  // namespace
