// The sortrun command: arguments, result line, exit codes.
#include <string>

#include "tests/support/test_support.h"

namespace {

using testing_support::program;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::write_file;

class Sortrun : public testing_support::ScratchDir {
 protected:
  // Runs sortrun with the given argument text; stdout, and stderr in err.
  std::string sortrun(const std::string& args, int* code, std::string* err = nullptr) {
    const std::string out = run_command(program("sortrun") + " " + args + " 2>stderr.txt", code);
    if (err) *err = read_file("stderr.txt");
    return out;
  }
};

TEST_F(Sortrun, SortsAndPrintsTheResultLine) {
  write_file("IN.TXT", "b\r\na\r\nc\r\n");
  int code = -1;
  std::string err;
  const std::string out = sortrun("IN.TXT OUT.TXT 'SORT (1,1,C,A)'", &code, &err);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, "records=3 status=0\n");
  EXPECT_EQ(err, "");
  EXPECT_EQ(read_file("OUT.TXT"), "a\r\nb\r\nc\r\n\x1A");
}

TEST_F(Sortrun, NonzeroStatusGoesToStderrWithExitOne) {
  int code = -1;
  std::string err;
  const std::string out = sortrun("MISSING.TXT OUT.TXT", &code, &err);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out, "records=0 status=214\n");
  EXPECT_EQ(err, "sortrun: status 214: an input file could not be opened\n");
  sortrun("IN OUT 'INCL (1,1,C,EQ,A) OMIT (1,1,C,EQ,B)'", &code, &err);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err, "sortrun: status 10610: two statements or file types that cannot be used together\n");
}

TEST_F(Sortrun, ControlStatementsFromAFileKeepTheirBytes) {
  write_file("IN.TXT", "b\r\na\r\n");
  // The line end inside the key list makes expect_close fail: the next
  // token is read as another key and the text ends there.
  write_file("ctl", "SORT (1,1,C,A\r\n)");
  int code = -1;
  std::string out = sortrun("-c ctl IN.TXT OUT.TXT", &code);
  EXPECT_EQ(out, "records=0 status=10015\n");
  write_file("ctl", "SORT (1,1,C,D)\r\n");
  out = sortrun("-c ctl IN.TXT OUT.TXT", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_file("OUT.TXT"), "b\r\na\r\n\x1A");
}

TEST_F(Sortrun, UsageErrorsExitTwo) {
  const std::string long_text(256, 'S');
  const std::string cases[] = {
      "",
      "ONLY_ONE",
      "A B C D",
      "-x A B",
      "-c",
      "-c no_such_file A B",
      "A B " + long_text,
      long_text + " B",
  };
  for (const std::string& args : cases) {
    int code = -1;
    std::string err;
    const std::string out = sortrun(args, &code, &err);
    EXPECT_EQ(code, 2) << args;
    EXPECT_EQ(out, "") << args;
    EXPECT_NE(err.find("sortrun: "), std::string::npos) << args;
  }
  write_file("ctl", "SORT (1,1,C,A)");
  int code = -1;
  sortrun("-c ctl A B 'SORT (1,1,C,A)'", &code);
  EXPECT_EQ(code, 2);
}

TEST_F(Sortrun, A255CharacterTextIsAccepted) {
  write_file("IN.TXT", "x\r\n");
  int code = -1;
  const std::string text = std::string(240, ' ') + "SORT (1,1,C,A)";
  ASSERT_EQ(text.size(), 254u);
  const std::string out = sortrun("IN.TXT OUT.TXT '" + text + " '", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, "records=1 status=0\n");
}

TEST_F(Sortrun, MemorySettingIsCheckedAndUsed) {
  write_file("IN.TXT", "x\r\n");
  int code = -1;
  std::string err;
  sortrun("IN.TXT OUT.TXT", &code);
  EXPECT_EQ(code, 0);
  run_command("SORTRUN_FREE_PARAGRAPHS=lots " + program("sortrun") + " IN.TXT OUT.TXT 2>stderr.txt", &code);
  EXPECT_EQ(code, 2);
  EXPECT_NE(read_file("stderr.txt").find("SORTRUN_FREE_PARAGRAPHS"), std::string::npos);
  const std::string out =
      run_command("SORTRUN_FREE_PARAGRAPHS=599 " + program("sortrun") + " IN.TXT OUT.TXT 2>/dev/null", &code);
  EXPECT_EQ(out, "records=0 status=225\n");
  EXPECT_EQ(code, 1);
}

// SORTRUN_MEMORY and SORTRUN_THREADS change how a run goes, never what it
// writes; a setting that is not a number is a usage error.
TEST_F(Sortrun, MergeSettingsAreCheckedAndChangeNoByte) {
  std::string lines;
  for (int i = 0; i < 3000; ++i) lines += std::to_string((i * 7919) % 1000) + " line " + std::to_string(i) + "\r\n";
  write_file("IN.TXT", lines);
  int code = -1;
  const std::string sortrun_at = " SORTRUN_FREE_PARAGRAPHS=600 " + program("sortrun") + " IN.TXT ";
  const std::string control = " 'S(1,3,C,D)'";
  EXPECT_EQ(run_command("env" + sortrun_at + "REF.TXT" + control, &code), "records=3000 status=0\n");
  const std::string reference = read_file("REF.TXT");
  for (const char* settings : {"SORTRUN_MEMORY=64K SORTRUN_THREADS=1", "SORTRUN_MEMORY=1M SORTRUN_THREADS=3",
                               "SORTRUN_MEMORY=1G"}) {
    EXPECT_EQ(run_command(std::string("env ") + settings + sortrun_at + "OUT.TXT" + control, &code),
              "records=3000 status=0\n")
        << settings;
    EXPECT_EQ(read_file("OUT.TXT"), reference) << settings;
  }
  for (const char* bad : {"SORTRUN_MEMORY=lots", "SORTRUN_MEMORY=0", "SORTRUN_THREADS=0", "SORTRUN_THREADS=many"}) {
    run_command(std::string("env ") + bad + sortrun_at + "OUT.TXT" + control + " 2>stderr.txt", &code);
    EXPECT_EQ(code, 2) << bad;
    EXPECT_NE(read_file("stderr.txt").find(std::string(bad).substr(0, std::string(bad).find('='))), std::string::npos)
        << bad;
  }
}

// The command reports the engine's status for memory settings and for
// statement faults alike.
TEST_F(Sortrun, StatusLineForMemoryAndStatementFaults) {
  write_file("IN.TXT", "b\r\na\r\n");
  struct row {
    const char* paragraphs;
    const char* control;
    const char* result;
  };
  const row rows[] = {
      {"10", "", "records=0 status=222"},
      {"11", "", "records=0 status=225"},
      {"599", "SORT (1,1,C,A)", "records=0 status=225"},
      {"600", "SORT (1,1,C,A)", "records=2 status=0"},
      {"6249", "", "records=2 status=0"},
      {"46561", "FILETYPE DB3 SORT (1,4,C,A)", "records=0 status=201"},
      {"46561", "SORT (1,4,C,A", "records=0 status=10015"},
      {"46561", "INCL (1,1,C,EQ,A) OMIT (1,1,C,EQ,B)", "records=0 status=10610"},
      {"46561", "FILETYPE (CS) FILETYPE (MS)", "records=0 status=12130"},
      {"46561", "LIMI (10) FILETYPE (CR)", "records=0 status=10820"},
      {"46561", "KEYO SORT (#2,C,A)", "records=0 status=244"},
  };
  for (const row& r : rows) {
    int code = -1;
    const std::string out = run_command(std::string("SORTRUN_FREE_PARAGRAPHS=") + r.paragraphs + " " +
                                            program("sortrun") + " IN.TXT OUT.TXT '" + r.control +
                                            "' 2>/dev/null",
                                        &code);
    EXPECT_EQ(out, std::string(r.result) + "\n") << r.paragraphs << " " << r.control;
    EXPECT_EQ(code, std::string(r.result).ends_with("status=0") ? 0 : 1) << r.control;
  }
}

TEST_F(Sortrun, HelpAndVersion) {
  int code = -1;
  std::string out = sortrun("--help", &code);
  EXPECT_EQ(code, 0);
  EXPECT_NE(out.find("usage: sortrun"), std::string::npos);
  out = sortrun("--version", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out.rfind("sortrun ", 0), 0u);
}

}  // namespace
