// sortrun's messages from a status code and the facts of the failure.
#include "tools/messages.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// Builds failure facts by hand, hands them to the message functions with a status and the texts of
// a run, and compares the wording that comes back. No run takes place and none of the named files
// is opened. file_facts fills in the cause, name and error number of a plain file failure; tests
// of other causes start from it or from empty facts and set the fields they need. Offsets in the
// facts are byte positions in the strings of kTexts, so changing those strings moves the expected
// marks.
engine::failure_facts file_facts(const char* name, int error) {
  engine::failure_facts f;
  f.cause = engine::failure_cause::file;
  std::strcpy(f.file, name);
  f.system_error = error;
  return f;
}

// The lines behind the first ("sortrun: status S: <meaning>").
std::string detail(const std::string& message) { return message.substr(message.find('\n') + 1); }

// The first control line with its CR LF takes 16 bytes, so the second starts at offset 16, with
// two blanks of its own.
const sortrun::run_texts kTexts{"IN.TXT+B.TXT", "OUT", "FILETYPE (TXT)\r\n  SORT (1,4,C,Q)"};

TEST(FailureMessage, NamesTheFileAndTheSystemsReason) {
  // EACCES and ENOSPC must come out in the system's own words; the expected strings hold the Linux
  // wording.
  EXPECT_EQ(sortrun::failure_message(214, file_facts("IN.TXT", EACCES), kTexts),
            "sortrun: status 214: an input file could not be opened\nsortrun: IN.TXT: Permission denied\n");
  EXPECT_EQ(detail(sortrun::failure_message(240, file_facts("OUT", ENOSPC), kTexts)),
            "sortrun: OUT: No space left on device\n");
  // Without a reason from the system the file is still named.
  EXPECT_EQ(detail(sortrun::failure_message(217, file_facts("IN.TXT", 0), kTexts)),
            "sortrun: in the file IN.TXT\n");
}

// The files a run makes up itself name their folder: the name alone does
// not say which disk is full or which folder is closed.
TEST(FailureMessage, MadeUpFilesNameTheirFolder) {
  struct row {
    engine::failure_cause cause;
    const char* file;
    int error;
    const char* detail;
  };
  // What is named depends on the cause: the merge's temporary file and the temporary output appear
  // by folder only, a work file by name and folder, and an unwritable output by name only. The
  // taken name has error 0, so no system reason follows it.
  const row rows[] = {
      {engine::failure_cause::file, "SORTWORK.003", ENOSPC,
       "sortrun: SORTWORK.003 in /w: No space left on device\n"},
      {engine::failure_cause::merge_temporary, "SORT0007.TMP", ENOSPC,
       "sortrun: a temporary file of the merge in /w: No space left on device\n"},
      {engine::failure_cause::temporary_output, "OUT", EACCES,
       "sortrun: cannot create the temporary output in /w: Permission denied\n"},
      {engine::failure_cause::not_writable, "OUT", EACCES,
       "sortrun: OUT: the output file exists and may not be written (Permission denied)\n"},
      {engine::failure_cause::taken_name, "SORTWORK.001", 0,
       "sortrun: SORTWORK.001 in /w is a link, a folder, a pipe or another user's file, not a file of this "
       "run; it is left alone\n"},
  };
  for (const row& r : rows) {
    // Status 240 serves every row, because detail() drops the first line, the one that shows the
    // status.
    engine::failure_facts f = file_facts(r.file, r.error);
    f.cause = r.cause;
    std::strcpy(f.folder, "/w");
    EXPECT_EQ(detail(sortrun::failure_message(240, f, kTexts)), r.detail);
  }
  EXPECT_EQ(
      sortrun::waiting_message("SORTWORK.501", "SORTWORK.50U"),
      "sortrun: waiting for another run to finish with the work files SORTWORK.501 to SORTWORK.50U (its "
      "USER set)\n");
}

TEST(FailureMessage, MarksTheTokenInItsLine) {
  engine::failure_facts f;
  f.cause = engine::failure_cause::text;
  f.text = engine::caller_text::control_statements;
  // Offset 30 is column 14 of the second line (30 - 16). The line is printed behind two blanks, so
  // the mark stands behind 2 + 14 = 16 blanks.
  f.offset = 30;  // the Q
  f.length = 1;
  EXPECT_EQ(sortrun::failure_message(209, f, kTexts),
            "sortrun: status 209: a key's order is missing or not A or D\n"
            "sortrun: the control statements stop here:\n"
            "    SORT (1,4,C,Q)\n"
            "                ^\n");
  // At the end of the input specification: one mark behind it.
  f.text = engine::caller_text::input_spec;
  // The specification is 12 characters long, so offset 12 is just behind its last one. Length 0
  // still gives one mark, and the wording changes from "stop here" to "end here".
  f.offset = 12;
  f.length = 0;
  EXPECT_EQ(detail(sortrun::failure_message(213, f, kTexts)),
            "sortrun: INPUT_SPEC end here:\n  IN.TXT+B.TXT\n              ^\n");
}

TEST(FailureMessage, NamesBothStatementsOfAConflict) {
  // With empty facts, the status is the only source of the two statement names.
  const engine::failure_facts none;
  EXPECT_EQ(sortrun::failure_message(12130, none, kTexts),
            "sortrun: status 12130: two statements or file types that cannot be used together\n"
            "sortrun: CS and MS cannot be given together\n");
  EXPECT_EQ(detail(sortrun::failure_message(10820, none, kTexts)),
            "sortrun: LIMI and CR cannot be given together\n");
  // A code that only looks like a conflict (spare statement number 9) names nothing.
  EXPECT_EQ(sortrun::failure_message(10915, none, kTexts).find("cannot be given"), std::string::npos);
}

TEST(FailureMessage, NamesTheMemoryBudgetAndWhatTheRunNeeded) {
  engine::failure_facts f;
  f.cause = engine::failure_cause::memory;
  f.memory_limit = uint64_t{50} << 20;
  f.memory_allowance = uint64_t{94} << 20;
  f.threads = 15;
  // Five bytes short of 61 MB must show as 61; rounding down would give 60. The total is the
  // budget plus the allowance, 50 + 94 = 144 MB.
  f.memory_held = (uint64_t{61} << 20) - 5;  // rounded up
  EXPECT_EQ(detail(sortrun::failure_message(255, f, kTexts)),
            "sortrun: the run needed up to 144 MB: SORTRUN_MEMORY=50M and an allowance of 94 MB for 15 "
            "threads; the system refused memory when the run held 61 MB of SORTRUN_MEMORY (a smaller "
            "SORTRUN_MEMORY or fewer threads need less)\n");
  // The budget as it was given (G, K or bytes); what was held may be unknown.
  f.memory_limit = uint64_t{8} << 30;
  // The total stays in MB although the budget is shown as 8G: 8192 + 66 = 8258. Held memory of 0
  // drops the words about what the run held, and one thread takes the singular.
  f.memory_allowance = uint64_t{66} << 20;
  f.threads = 1;
  f.memory_held = 0;
  EXPECT_EQ(detail(sortrun::failure_message(255, f, kTexts)),
            "sortrun: the run needed up to 8258 MB: SORTRUN_MEMORY=8G and an allowance of 66 MB for 1 "
            "thread; the system refused memory (a smaller SORTRUN_MEMORY or fewer threads need less)\n");
  // The largest unit that divides the budget evenly is used: 745 * 1024 is no whole number of MB
  // and shows as K, while 100000 is no multiple of 1024 and shows as plain bytes.
  f.memory_limit = 745 * 1024;
  EXPECT_NE(sortrun::failure_message(255, f, kTexts).find("SORTRUN_MEMORY=745K and"), std::string::npos);
  f.memory_limit = 100000;
  EXPECT_NE(sortrun::failure_message(255, f, kTexts).find("SORTRUN_MEMORY=100000 and"), std::string::npos);
}

TEST(MarkedLine, StaysInsideItsTextAndLine) {
  // The tab is printed as a single blank, so one byte stays one column and the mark for offset 3
  // lands under the c.
  EXPECT_EQ(sortrun::marked_line("ab\tc", 3, 1), "  ab c\n     ^\n");
  EXPECT_EQ(sortrun::marked_line("abc", 1, 5), "  abc\n   ^^\n");     // the mark ends with the line
  EXPECT_EQ(sortrun::marked_line("abc", 200, 0), "  abc\n     ^\n");  // an offset behind the text
  EXPECT_EQ(sortrun::marked_line("", 0, 0), "  \n  ^\n");
  // Offset 5 is the t behind "one" and CR LF; only the line holding the offset is printed, and the
  // column counts from its start.
  EXPECT_EQ(sortrun::marked_line("one\r\ntwo", 5, 3), "  two\n  ^^^\n");
}

TEST(DroppedBytesWarning, SaysLineOrRecord) {
  // The flag selects "line" or "record", and the count selects "bytes are" or "byte is".
  EXPECT_EQ(sortrun::dropped_bytes_warning("A.TXT", 3, true),
            "sortrun: warning: A.TXT: the last 3 bytes are no complete line (no line end follows) and are "
            "left out\n");
  EXPECT_EQ(sortrun::dropped_bytes_warning("A.DBF", 1, false),
            "sortrun: warning: A.DBF: the last 1 byte is no complete record and is left out\n");
}

}  // namespace

namespace {

TEST(LfLinesWarning, NamesTheFileAndTheOption) {
  EXPECT_EQ(sortrun::lf_lines_warning("IN.TXT"), "sortrun: warning: IN.TXT: lines end in LF: use --lf\n");
}

}  // namespace
