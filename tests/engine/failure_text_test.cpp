// A failed run in words, as sortrun and evaluate both say it.
#include "engine/failure_text.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

engine::failure_facts facts_of(engine::failure_cause cause, const char* file, const char* folder, int error) {
  engine::failure_facts f;
  f.cause = cause;
  std::strcpy(f.file, file);
  std::strcpy(f.folder, folder);
  f.system_error = error;
  f.longest_name = 63;
  f.bytes = 2;
  f.threads = 2;
  f.memory_limit = uint64_t{50} << 20;
  f.memory_allowance = uint64_t{8} << 20;
  return f;
}

// Every cause that carries facts gives one sentence that names its file
// or folder, with no program name and no line end for the caller to undo.
TEST(DescribeFailure, EachCauseIsOneSentenceNamingWhatItConcerns) {
  using engine::failure_cause;
  const struct {
    failure_cause cause;
    const char* named;  // a part the sentence must hold
  } cases[] = {
      {failure_cause::file, "OUT.TXT in /w: No space left on device"},
      {failure_cause::name_too_long, "OUT.TXT: name longer than 63 characters"},
      {failure_cause::not_rewritable, "standard output"},
      {failure_cause::memory, "SORTRUN_MEMORY=50M"},
      {failure_cause::taken_name, "OUT.TXT in /w"},
      {failure_cause::not_writable, "OUT.TXT: the output file exists"},
      {failure_cause::temporary_output, "in /w: No space left on device"},
      {failure_cause::merge_temporary, "in /w: No space left on device"},
      {failure_cause::unread_input, "last 2 bytes"},
      {failure_cause::record_too_long, "the 2 bytes"},
      {failure_cause::work_set, "claimed in /w"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    const engine::failure_description words =
        engine::describe_failure(240, facts_of(c.cause, "OUT.TXT", "/w", ENOSPC));
    EXPECT_EQ(words.status, "status 240: writing the output failed or the disk is full");
    EXPECT_NE(words.cause.find(c.named), std::string::npos) << words.cause;
    EXPECT_EQ(words.cause.find('\n'), std::string::npos);
    EXPECT_EQ(words.cause.find("sortrun"), std::string::npos);
    EXPECT_TRUE(words.conflict.empty());
  }
}

TEST(DescribeFailure, TextFailuresAndConflictsLeaveTheCauseToTheCaller) {
  const engine::failure_description text =
      engine::describe_failure(209, facts_of(engine::failure_cause::text, "", "", 0));
  EXPECT_EQ(text.status, "status 209: a key's order is missing or not A or D");
  EXPECT_TRUE(text.cause.empty());
  const engine::failure_description none = engine::describe_failure(12130, engine::failure_facts{});
  EXPECT_TRUE(none.cause.empty());
  EXPECT_EQ(none.conflict, "CS and MS cannot be given together");
  // A code between two statements that do not exist is no pair.
  EXPECT_TRUE(engine::describe_failure(10915, engine::failure_facts{}).conflict.empty());
}

}  // namespace
