// Run control: the entry's length rule, initialisation, the pass loop's
// destinations, the clean-up and the results a caller receives.
#include "engine/run_control.h"

#include <string>

#include "engine/core/status_codes.h"
#include "engine/run_sort.h"
#include "platform/faulty_dos.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::file_exists;
using testing_support::read_file;
using testing_support::sort_run;
using testing_support::write_file;

class RunControl : public testing_support::ScratchDir {};

// Builds n text lines of width bytes each, CR LF included: a six-digit number, then x as filler.
// At the default width, i = 1 gives 107919xx and the line end, 10 bytes. 7919 shares no factor
// with 100000, so up to 100000 lines carry different numbers, but not in ascending order: the
// remainder wraps at i = 13, which gives 102947. A width below 8 would cut into the number.
std::string lines(int n, int width = 10) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    std::string line = std::to_string(100000 + (i * 7919) % 100000);
    line.resize(static_cast<size_t>(width - 2), 'x');
    s += line + "\r\n";
  }
  return s;
}

TEST_F(RunControl, ResetsTheStateAtTheStartOfEveryRun) {
  dos::faulty_services services;
  engine::engine_state st(services);
  // The state is made dirty first, so that the checks after init_run prove a reset and not merely
  // the defaults of a new object.
  st.status.code = 201;
  st.status.records_written = 9;
  st.settings.marks.set(engine::kStmtSort);
  st.settings.file_type = engine::kFIX;
  st.settings.keys.set_count(3);
  ASSERT_TRUE(engine::init_run(st));
  EXPECT_EQ(st.status.code, 0);
  EXPECT_EQ(st.status.records_written, 0u);
  EXPECT_EQ(st.settings.marks.given(engine::kStmtSort), 0);
  EXPECT_EQ(st.settings.file_type, engine::kTXT);
  // The type and its mark have to agree after the reset, because conflicts between statements are
  // judged by the marks.
  EXPECT_EQ(st.settings.marks.type_given(engine::kTXT), 1);
  EXPECT_EQ(st.settings.keys.size(), 0);
  EXPECT_EQ(st.settings.field_delimiter, ',');
  EXPECT_EQ(st.settings.eof_char, 0x1A);
  // The index counts from 0 while the file names count from 1.
  EXPECT_EQ(std::string(engine::name_string(st.settings, 0).data()), "SORTWORK.001");
  // The thirty suffixes stop at U, so no work file name ends in the Z that marks the header's work
  // file, SORTWORK.00Z.
  EXPECT_EQ(std::string(engine::kStringSuffixes), "123456789ABCDEFGHIJKLMNOPQRSTU");
}

// The input is valid and present, so the version alone causes the failure, and it must be noticed
// before the output is created.
TEST_F(RunControl, VersionBelowTwoFailsWith228) {
  write_file("IN", lines(2));
  dos::faulty_services services;
  services.set_version(1);
  const auto r = sort_run("IN", "OUT", "", &services);
  EXPECT_EQ(r.status, engine::status::kDosVersion);
  EXPECT_EQ(r.count, 0);
  EXPECT_FALSE(file_exists("OUT"));
}

TEST_F(RunControl, TextsOf256CharactersOrMoreAreRefused) {
  write_file("IN", lines(3));
  // The statement sits at the very end: a text cut at 255 characters would lose its closing
  // bracket, and one cut to its length modulo 256 would be a single blank.
  const std::string omit_at_end = std::string(240, ' ') + "OMIT (3,1,C,EQ,7)";  // 257 characters
  ASSERT_GT(omit_at_end.size(), 255u);
  struct {
    std::string input, output, control;
  } cases[] = {
      {"IN", "OUT", omit_at_end},
      {"IN", "OUT", "XYZZY" + std::string(251, ' ')},  // 256: seen modulo 256 it was empty
      {"IN" + std::string(254, ' '), "OUT", ""},
      {"IN", "OUT" + std::string(300, ' '), ""},
      {"IN", "OUT", std::string(70000, ' ')},  // beyond 16 bits as well
  };
  for (const auto& c : cases) {
    const auto r = sort_run(c.input, c.output, c.control);
    EXPECT_EQ(r.status, engine::status::kTextTooLong) << c.control.size();
    EXPECT_EQ(r.count, 0);
    // A refused text must leave no trace: were a name cut or its blanks ignored, OUT would appear
    // here.
    EXPECT_FALSE(file_exists("OUT"));
  }
  // 255 characters are read whole: the keyword at the end is seen.
  const std::string bad255 = std::string(250, ' ') + "XYZZY";
  EXPECT_EQ(sort_run("IN", "OUT2", bad255).status, engine::status::kNotAStatement);
  const std::string omit255 = std::string(238, ' ') + "OMIT (3,1,C,EQ,7)";
  ASSERT_EQ(omit255.size(), 255u);
  // The three lines begin with 100000, 107919 and 115838. Column 3, counted from 1, holds 0, 7 and
  // 5, so just the second line is omitted.
  const auto r = sort_run("IN", "OUT3", omit255);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.count, 2);  // the line with a 7 in column 3 is left out
}

// Even with no record to write, a text output still gets its end byte 0x1A, so the file is one
// byte long and not empty.
TEST_F(RunControl, SortOfAnEmptyInputCreatesTheOutput) {
  write_file("EMPTY", "");
  const auto r = sort_run("EMPTY", "OUT", "SORT (1,3,C,A)");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(read_file("OUT"), "\x1A");
}

TEST_F(RunControl, WithoutSortManyPassesGoIntoOneOutputAndPauseOnce) {
  // 600 paragraphs and 10-byte lines: at most 272 descriptors per pass.
  const std::string input = lines(1000);
  write_file("IN", input);
  // With at most 272 lines in a pass, 1000 lines need at least four passes. Each of them has to
  // append to the output that the first one opened.
  dos::faulty_services services(600);
  const auto r = sort_run("IN", "OUT", "PAUS", &services);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.count, 1000);
  EXPECT_EQ(read_file("OUT"), input + "\x1A");
  // The pause belongs to the creation of the output, not to the pass, so one key is read however
  // many passes follow.
  EXPECT_EQ(services.key_reads(), 1);
  EXPECT_EQ(services.console(), "Ready to create output file\n\rchange diskettes and strike any key\r\n");
  // Without a sort there is nothing to merge, so the passes must not go through work files.
  for (const std::string& name : services.created()) EXPECT_EQ(name.find("SORTWORK"), std::string::npos);
}

TEST_F(RunControl, CountAfterAFailedRunHoldsTheRecordsWritten) {
  write_file("IN", lines(1000));
  dos::faulty_services services(600);
  // The output buffer of 1,200 bytes is written every 120 lines; the third
  // write fails.
  services.fail_nth(dos::service_call::write, 3);
  const auto r = sort_run("IN", "OUT", "", &services);
  EXPECT_EQ(r.status, engine::status::kWriteOutput);
  // The bounds rule out both a count cleared by the failure and the full count of the input.
  EXPECT_GT(r.count, 0);
  EXPECT_LT(r.count, 1000);
}

TEST_F(RunControl, ReleaseFailureIs317OnlyAfterASuccessfulRun) {
  write_file("IN", lines(5));
  {
    dos::faulty_services services;
    services.fail_nth(dos::service_call::release, 1);
    EXPECT_EQ(sort_run("IN", "OUT", "", &services).status, engine::status::kReleaseMemory);
  }
  {
    dos::faulty_services services;
    // The missing input fails first. The first failure decides the status, so a release that fails
    // during the clean-up must not replace it.
    services.fail_nth(dos::service_call::release, 1);
    EXPECT_EQ(sort_run("MISSING", "OUT", "", &services).status, engine::status::kOpenInput);
  }
}

TEST_F(RunControl, HeaderWorkFileIsDeletedAfterASuccessfulRunOnly) {
  write_file("IN", "HEAD" + lines(4));
  {
    // The four bytes HEAD are set aside in a work file and come back in front of the records,
    // which is why that file may go only once the output is complete.
    const auto r = sort_run("IN", "OUT", "BYPA (4,R)");
    ASSERT_EQ(r.status, 0);
    EXPECT_FALSE(file_exists("SORTWORK.00Z"));
    EXPECT_EQ(read_file("OUT"), "HEAD" + lines(4) + "\x1A");
  }
  {
    dos::faulty_services services;
    // Only the removal of a file with 00Z in its name fails. The output is finished by then, yet
    // the run still reports the failure.
    services.fail_nth(dos::service_call::remove, 1, "00Z");
    EXPECT_EQ(sort_run("IN", "OUT", "BYPA (4,R)", &services).status, engine::status::kDeleteHeaderWork);
    EXPECT_TRUE(file_exists("SORTWORK.00Z"));
  }
  {
    dos::faulty_services services;
    services.fail_nth(dos::service_call::create, 1, "OUT");
    // USER (7) changes the header file's name to SORTWORK.70Z. That keeps the check apart from the
    // SORTWORK.00Z which the block above left in the folder.
    EXPECT_EQ(sort_run("IN", "OUT", "BYPA (4,R) USER (7)", &services).status,
              engine::status::kCreateDestination);
    EXPECT_TRUE(file_exists("SORTWORK.70Z"));
  }
}

TEST_F(RunControl, AnOutputNameTooLongForTheEngineIsNotShortened) {
  write_file("IN", lines(40));
  const std::string name(70, 'o');
  // The output is created on different paths with and without a sort, and both must refuse the
  // name.
  for (const char* control : {"SORT (1,6,C,D)", ""}) {
    const auto r = sort_run("IN", name, control);
    EXPECT_EQ(r.status, engine::status::kCreateDestination) << control;
    // The first 63 characters are the name that a silent cut would have created.
    EXPECT_FALSE(file_exists(name.substr(0, 63))) << control;
  }
  // The same through the merge of work files (two passes of 272 lines).
  write_file("IN2", lines(400));
  dos::faulty_services services(600);
  const auto r = sort_run("IN2", name, "SORT (1,6,C,D)", &services);
  EXPECT_EQ(r.status, engine::status::kCreateDestination);
  // The second work file shows that the run got through both sorted passes and failed only at the
  // merge's output. It also shows that a failed run leaves its work files behind.
  EXPECT_TRUE(file_exists("SORTWORK.002"));
  const std::string exact(63, 'p');
  // 63 characters is the longest name accepted, so this one must work unchanged.
  EXPECT_EQ(sort_run("IN", exact, "SORT (1,6,C,D)").status, 0);
  EXPECT_TRUE(file_exists(exact));
}

TEST_F(RunControl, EntryReturnsZeroAndFillsTheCallersVariables) {
  write_file("IN", lines(7));
  // Both start at -1, a value that neither call should leave, so a variable that was not filled
  // shows up.
  int16_t count = -1, status = -1;
  EXPECT_EQ(run_sort("IN", "OUT", "SORT (1,6,C,D)", &count, &status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count, 7);
  // The return value stays 0 even for a bad statement: a caller learns of the failure from status
  // alone. The count must also drop from the 7 of the run before to 0.
  EXPECT_EQ(run_sort("IN", "OUT", "NOSUCH", &count, &status), 0);
  EXPECT_EQ(status, engine::status::kNotAStatement);
  EXPECT_EQ(count, 0);
}

}  // namespace
