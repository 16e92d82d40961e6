// The sortrun command: arguments, result line, exit codes.
#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

using testing_support::file_exists;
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
  EXPECT_EQ(err,
            "sortrun: status 214: an input file could not be opened\n"
            "sortrun: MISSING.TXT: No such file or directory\n");
  sortrun("IN OUT 'INCL (1,1,C,EQ,A) OMIT (1,1,C,EQ,B)'", &code, &err);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err,
            "sortrun: status 10610: two statements or file types that cannot be used together\n"
            "sortrun: INCL and OMIT cannot be given together\n");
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
  // sortrun takes texts of up to 65,534 characters (to hold long names).
  const std::string long_text(65535, 'S');
  const std::string cases[] = {
      "", "ONLY_ONE", "A B C D", "-x A B", "-c", "-c no_such_file A B", "A B " + long_text, long_text + " B",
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
  for (int i = 0; i < 3000; ++i)
    lines += std::to_string((i * 7919) % 1000) + " line " + std::to_string(i) + "\r\n";
  write_file("IN.TXT", lines);
  int code = -1;
  const std::string sortrun_at = " SORTRUN_FREE_PARAGRAPHS=600 " + program("sortrun") + " IN.TXT ";
  const std::string control = " 'S(1,3,C,D)'";
  EXPECT_EQ(run_command("env" + sortrun_at + "REF.TXT" + control, &code), "records=3000 status=0\n");
  const std::string reference = read_file("REF.TXT");
  for (const char* settings :
       {"SORTRUN_MEMORY=64K SORTRUN_THREADS=1", "SORTRUN_MEMORY=1M SORTRUN_THREADS=3", "SORTRUN_MEMORY=1G"}) {
    EXPECT_EQ(run_command(std::string("env ") + settings + sortrun_at + "OUT.TXT" + control, &code),
              "records=3000 status=0\n")
        << settings;
    EXPECT_EQ(read_file("OUT.TXT"), reference) << settings;
  }
  for (const char* bad :
       {"SORTRUN_MEMORY=lots", "SORTRUN_MEMORY=0", "SORTRUN_THREADS=0", "SORTRUN_THREADS=many"}) {
    run_command(std::string("env ") + bad + sortrun_at + "OUT.TXT" + control + " 2>stderr.txt", &code);
    EXPECT_EQ(code, 2) << bad;
    EXPECT_NE(read_file("stderr.txt").find(std::string(bad).substr(0, std::string(bad).find('='))),
              std::string::npos)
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
    const std::string out =
        run_command(std::string("SORTRUN_FREE_PARAGRAPHS=") + r.paragraphs + " " + program("sortrun") +
                        " IN.TXT OUT.TXT '" + r.control + "' 2>/dev/null",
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

// Every failure names its file and the system's reason, or shows the
// statement with a mark under the token where its reading stopped.
TEST_F(Sortrun, FailureMessagesSayWhatFailedAndWhere) {
  write_file("IN.TXT", "b\r\na\r\n");
  // Longer than the system's 4,095 characters: refused before the system sees it.
  const std::string long_name(4096, 'N');
  struct row {
    std::string args;
    std::string detail;  // the lines behind "sortrun: status S: <meaning>"
  };
  const row rows[] = {
      {"NOTHERE.TXT OUT", "sortrun: NOTHERE.TXT: No such file or directory\n"},
      {"IN.TXT+GONE.TXT OUT", "sortrun: GONE.TXT: No such file or directory\n"},
      {long_name + " OUT", "sortrun: " + long_name + ": name longer than 4095 characters\n"},
      {"IN.TXT " + long_name, "sortrun: " + long_name + ": name longer than 4095 characters\n"},
      {"IN.TXT NODIR/OUT", "sortrun: cannot create the temporary output in " +
                               std::filesystem::current_path().string() +
                               "/NODIR: No such file or directory\n"},
      {"IN.TXT OUT 'ALTS (NOCOLL) SORT (1,1,ALT,A)'", "sortrun: NOCOLL: No such file or directory\n"},
      {"IN.TXT OUT 'SORT (1,4,X,A)'",
       "sortrun: the control statements stop here:\n  SORT (1,4,X,A)\n            ^\n"},
      {"IN.TXT OUT 'SROT (1,4,C,A) FILETYPE (CSV) OOPS'",
       "sortrun: the control statements stop here:\n  SROT (1,4,C,A) FILETYPE (CSV) OOPS\n"
       "                                ^^^^\n"},
      {"IN.TXT OUT 'SORT (1,4,C,A'",
       "sortrun: the control statements end here:\n  SORT (1,4,C,A\n               ^\n"},
      {"IN.TXT IN.TXT 'OMIT (1,1,C,EQ,x)'",
       "sortrun: in the file IN.TXT\nsortrun: INPUT_SPEC stop here:\n  IN.TXT\n  ^^^^^^\n"},
  };
  for (const row& r : rows) {
    int code = -1;
    std::string err;
    sortrun(r.args, &code, &err);
    EXPECT_EQ(code, 1) << r.args;
    const size_t line_end = err.find('\n');
    ASSERT_NE(line_end, std::string::npos) << r.args;
    EXPECT_EQ(err.rfind("sortrun: status ", 0), 0u) << err;
    EXPECT_EQ(err.substr(line_end + 1), r.detail) << r.args;
  }
}

// A statement file of several lines: the mark goes under the line that
// holds the token, tabs and all.
TEST_F(Sortrun, MarkStandsUnderTheLineOfAStatementFile) {
  write_file("IN.TXT", "a\r\n");
  write_file("ctl", "FILETYPE (TXT)\r\n\tSORT (1,4,C,Q)\r\n");
  int code = -1;
  std::string err;
  sortrun("-c ctl IN.TXT OUT", &code, &err);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err,
            "sortrun: status 209: a key's order is missing or not A or D\n"
            "sortrun: the control statements stop here:\n"
            "   SORT (1,4,C,Q)\n"
            "               ^\n");
}

// --lf: Unix text in and out; without it, the same bytes are DOS text.
TEST_F(Sortrun, LfLineEndsForUnixText) {
  write_file("IN.TXT", "b\nc\r\na\n");
  int code = -1;
  std::string err;
  EXPECT_EQ(sortrun("--lf IN.TXT OUT.TXT 'SORT (1,1,C,A)'", &code, &err), "records=3 status=0\n");
  EXPECT_EQ(read_file("OUT.TXT"), "a\nb\nc\r\n");  // the CR stays in its line; no end byte
  EXPECT_EQ(err, "");
  EXPECT_EQ(sortrun("--lf IN.TXT OUT.TXT 'OUTR (1,1,\"|\",CRLF)'", &code), "records=3 status=0\n");
  EXPECT_EQ(read_file("OUT.TXT"), "b|\nc|\na|\n");
  // Without --lf only "b\nc\r\n" is a line; "a\n" has no CR LF and is dropped.
  EXPECT_EQ(sortrun("IN.TXT OUT.TXT 'SORT (1,1,C,A)'", &code, &err), "records=1 status=0\n");
  EXPECT_EQ(read_file("OUT.TXT"), "b\nc\r\n\x1A");
  EXPECT_EQ(err,
            "sortrun: warning: IN.TXT: lines end in LF: use --lf\n"
            "sortrun: warning: IN.TXT: the last 2 bytes are no complete line (no line end follows) and "
            "are left out\n");
}

// Numbers on the last field of a line read the same with --lf on LF lines
// as without it on CR LF lines; LF lines without --lf get a warning.
TEST_F(Sortrun, NumbersOnTheLastFieldWithLfLineEnds) {
  struct numeric_case {
    const char* control;
    const char* lines;  // the expected output, LF line ends
  };
  const numeric_case cases[] = {
      {"DELI(44) S(#2,N,A)", "a,3\nc,7\nb,12.5\n"},
      {"DELI(44) S(#2,N,D)", "b,12.5\nc,7\na,3\n"},
      {"S(3,4,N,A)", "a,3\nc,7\nb,12.5\n"},
      {"DELI(44) INCL (#2,N,GT,10)", "b,12.5\n"},
      {"DELI(44) INCL (#2,N,LT,10)", "a,3\nc,7\n"},
      {"DELI(44) OMIT (#2,N,EQ,7)", "a,3\nb,12.5\n"},
      {"INCL (3,4,N,GE,7) S(#2,N,A)", "c,7\nb,12.5\n"},
  };
  const auto crlf = [](std::string text) {
    std::string out;
    for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  write_file("LF.TXT", "a,3\nb,12.5\nc,7\n");
  write_file("CRLF.TXT", crlf("a,3\nb,12.5\nc,7\n"));
  for (const numeric_case& c : cases) {
    int code = -1;
    std::string err;
    sortrun(std::string("CRLF.TXT OUT.TXT '") + c.control + "'", &code, &err);
    EXPECT_EQ(code, 0) << c.control;
    EXPECT_EQ(err, "") << c.control;
    EXPECT_EQ(read_file("OUT.TXT"), crlf(c.lines) + "\x1A") << c.control;
    sortrun(std::string("--lf LF.TXT OUT.TXT '") + c.control + "'", &code, &err);
    EXPECT_EQ(code, 0) << c.control;
    EXPECT_EQ(err, "") << c.control;
    EXPECT_EQ(read_file("OUT.TXT"), c.lines) << c.control;
  }
  int code = -1;
  std::string err;
  EXPECT_EQ(sortrun("LF.TXT OUT.TXT 'DELI(44) S(#2,N,A)'", &code, &err), "records=0 status=0\n");
  EXPECT_EQ(err,
            "sortrun: warning: LF.TXT: lines end in LF: use --lf\n"
            "sortrun: warning: LF.TXT: the last 15 bytes are no complete line (no line end follows) and "
            "are left out\n");
  // A CR LF file whose later lines end in LF alone is not warned about.
  write_file("MIXED.TXT", "a,3\r\nb,12.5\n");
  sortrun("MIXED.TXT OUT.TXT", &code, &err);
  EXPECT_EQ(err.find("use --lf"), std::string::npos);
}

// A statement file with LF line ends: a number at the end of a line ends
// there under --lf, as it does at CR LF; without --lf the LF stops it.
TEST_F(Sortrun, NumbersOfAStatementFileEndAtLfUnderLf) {
  write_file("IN.DAT", "dcbaxyzw");
  const struct {
    const char* control;
    const char* crlf_control;
  } cases[] = {
      {"FILE (FIX,4\n) S(1,4,C,A)", "FILE (FIX,4\r\n) S(1,4,C,A)"},
      {"FILE (FIX,4) S(1\n,4\n,C,A)", "FILE (FIX,4) S(1\r\n,4\r\n,C,A)"},
      {"FILE (FIX,4) LIMI (1\n) S(1,4,C,A)", "FILE (FIX,4) LIMI (1\r\n) S(1,4,C,A)"},
      {"FILE (FIX,4) INCL (1\n,1\n,C,EQ,x)", "FILE (FIX,4) INCL (1\r\n,1\r\n,C,EQ,x)"},
      {"FILE (FIX,4) OUTR (2\n,3)", "FILE (FIX,4) OUTR (2\r\n,3)"},
  };
  for (const auto& c : cases) {
    int code = -1;
    write_file("ctl", c.crlf_control);
    const std::string reference = sortrun("-c ctl IN.DAT REF.DAT", &code);
    EXPECT_EQ(code, 0) << c.crlf_control;
    write_file("ctl", c.control);
    EXPECT_EQ(sortrun("--lf -c ctl IN.DAT OUT.DAT", &code), reference) << c.control;
    EXPECT_EQ(read_file("OUT.DAT"), read_file("REF.DAT")) << c.control;
    sortrun("-c ctl IN.DAT OUT.DAT", &code);
    EXPECT_EQ(code, 1) << c.control;
  }
}

TEST_F(Sortrun, DashIsStandardInputAndStandardOutput) {
  write_file("IN.TXT", "b\r\na\r\n");
  int code = -1;
  std::string err;
  // The data alone on standard output; the result line on standard error.
  EXPECT_EQ(sortrun("- - 'SORT (1,1,C,A)' < IN.TXT", &code, &err), "a\r\nb\r\n\x1A");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(err, "records=2 status=0\n");
  // Standard input among other names, and read twice by a header type
  // (the open step, the header save and the fill each read it).
  write_file("HEAD.FIX", "HH1x2y");
  EXPECT_EQ(sortrun("'-+IN.TXT' OUT.TXT < IN.TXT", &code), "records=4 status=0\n");
  EXPECT_EQ(read_file("OUT.TXT"), "b\r\na\r\nb\r\na\r\n\x1A");
  EXPECT_EQ(sortrun("- OUT.FIX 'FILETYPE (FIX,2) BYPA (2,R) SORT (1,1,C,D)' < HEAD.FIX", &code),
            "records=2 status=0\n");
  EXPECT_EQ(read_file("OUT.FIX"), "HH2y1x");
  // A cleared standard input is an empty input.
  EXPECT_EQ(sortrun("- OUT.TXT < /dev/null", &code), "records=0 status=0\n");
  // Outputs whose header is rewritten at the end cannot go to standard output.
  for (const char* control : {"FILETYPE (DB3)", "FILETYPE (CR)", "FILETYPE (FIX,2) OUTF (CR)"}) {
    const std::string out = sortrun(std::string("HEAD.FIX - '") + control + "'", &code, &err);
    EXPECT_EQ(code, 2) << control;
    EXPECT_EQ(out, "") << control;
    EXPECT_NE(err.find("standard output cannot take this output"), std::string::npos) << err;
  }
  // Without "-" the names stay file names: "-" as an input name is only
  // standard input, and a file called "-" is written by "./-".
  EXPECT_EQ(sortrun("- ./- < IN.TXT", &code), "records=2 status=0\n");
  EXPECT_EQ(read_file("-"), "b\r\na\r\n\x1A");
}

TEST_F(Sortrun, ExplainShowsTheReadingAndRunsNothing) {
  write_file("IN.TXT", "a\r\n");
  int code = -1;
  std::string err;
  const std::string out = sortrun(
      "--explain IN.TXT OUT 'FILE(CSV) SROT (1,4,C,D, #2,N,A) OMIT (1,1,C,EQ,X OR 2,1,C,EQ,Y) OUTR "
      "(1,2,CRLF)'",
      &code, &err);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(err, "");
  EXPECT_FALSE(file_exists("OUT"));
  for (const char* fact :
       {"read as FILE", "read as SORT", "read as OMIT", "read as OUTR",
        "File type: CS, records behind a length word",
        "1. bytes 1 to 4 (4), type C (characters, byte by byte), descending",
        "2. field #2, type N (number written in digits, aligned at its decimal point), ascending",
        "leave out the records where (bytes 1 to 1 (1) C EQ \"X\" OR bytes 2 to 2 (1) C EQ \"Y\")",
        "1. bytes 1 to 2 (2) of the record", "2. line end CR LF", "field delimiter of #n fields: 44 (,)"})
    EXPECT_NE(out.find(fact), std::string::npos) << fact << "\n" << out;
  // A statement that cannot be read: the statements up to it, the message,
  // exit code 1 as for the run.
  const std::string bad = sortrun("--explain IN.TXT OUT 'FILETYPE (TXT) SORT (1,4,C,Q)'", &code, &err);
  EXPECT_EQ(code, 1);
  EXPECT_NE(bad.find("read as SORT"), std::string::npos) << bad;
  EXPECT_EQ(err.rfind("sortrun: status 209: ", 0), 0u) << err;
  EXPECT_FALSE(file_exists("OUT"));
  // LF line ends show in the reading.
  EXPECT_NE(sortrun("--explain --lf IN.TXT OUT 'OUTR (1,1,CRLF)'", &code).find("Lines end at LF"),
            std::string::npos);
}

}  // namespace
