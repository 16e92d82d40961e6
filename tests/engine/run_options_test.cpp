// What the run's options change and report, on whole runs: the facts of
// the first failure, the listener's dropped bytes and progress, LF line
// ends, and standard output refused for outputs rewritten at the end.
#include "engine/core/run_options.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/settings.h"
#include "engine/core/status_codes.h"
#include "platform/faulty_dos.h"
#include "tests/support/test_support.h"

namespace {

using dos::service_call;
using testing_support::read_file;
using testing_support::write_file;

struct outcome {
  uint16_t status = 0;
  uint32_t records = 0;
  engine::failure_facts facts;
};

class RunOptions : public testing_support::ScratchDir {
 protected:
  outcome run(const std::string& input, const std::string& output, const std::string& control,
              engine::run_options options = {}) {
    outcome o;
    options.failure = &o.facts;
    int16_t count = 0;
    int16_t status = 0;
    engine::run_sort_with(services, options, input.c_str(), output.c_str(), control.c_str(), &count, &status,
                          &o.records);
    o.status = static_cast<uint16_t>(status);
    return o;
  }
  dos::faulty_services services{600};
};

// Each failing step keeps the file it worked on and the system's reason.
struct file_case {
  const char* name;
  const char* control;
  service_call service;
  int nth;
  const char* name_part;
  uint16_t status;
  const char* file;
  int error;
};

void PrintTo(const file_case& c, std::ostream* os) { *os << c.name; }

class FailureFacts : public RunOptions, public ::testing::WithParamInterface<file_case> {};

TEST_P(FailureFacts, NameTheFileAndTheReason) {
  const file_case& c = GetParam();
  std::string lines;
  for (int i = 0; i < 400; ++i)
    lines += std::to_string(100000 + 7 * (i % 97)) + std::string(72, '.') + "\r\n";
  write_file("IN", lines);
  write_file("HEAD", "HEAD" + lines);
  services.fail_nth(c.service, c.nth, c.name_part);
  const outcome o = run(c.status == engine::status::kCreateHeaderWork ? "HEAD" : "IN+IN", "OUT", c.control);
  EXPECT_EQ(o.status, c.status);
  // The output's temporary names its folder; so do the work files.
  const bool temporary = c.status == engine::status::kCreateDestination && std::string(c.file) == "OUT";
  EXPECT_EQ(o.facts.cause, temporary ? engine::failure_cause::temporary_output : engine::failure_cause::file);
  EXPECT_STREQ(o.facts.file, c.file);
  const bool made_up = std::string(c.file).rfind("SORTWORK.", 0) == 0 && c.service == service_call::create;
  EXPECT_EQ(std::string(o.facts.folder),
            temporary || made_up ? std::filesystem::current_path().string() : "");
  EXPECT_EQ(o.facts.system_error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FailureFacts,
    ::testing::Values(file_case{"OpenOfTheSecondInput", "", service_call::open, 2, "IN", 214, "IN", EIO},
                      file_case{"ReadOfAnInput", "", service_call::read, 1, "", 216, "IN", EIO},
                      file_case{"CreateOfTheOutput", "", service_call::create, 1, "OUT", 210, "OUT", EIO},
                      file_case{"WriteOfTheOutput", "", service_call::write, 1, "", 240, "OUT", EIO},
                      file_case{"CreateOfAWorkFile", "SORT (1,6,C,A)", service_call::create, 1, "SORTWORK",
                                210, "SORTWORK.001", EIO},
                      file_case{"ReadOfAWorkFileForTheMerge", "SORT (1,6,C,A)", service_call::read_at, 1, "",
                                313, "SORTWORK.001", EIO},
                      file_case{"DeleteOfAWorkFile", "SORT (1,6,C,A)", service_call::remove, 1,
                                "SORTWORK.001", 312, "SORTWORK.001", EIO},
                      file_case{"CreateOfTheHeaderWorkFile", "BYPA (4,R)", service_call::create, 1, "00Z",
                                215, "SORTWORK.00Z", EIO},
                      file_case{"CloseOfTheOutput", "", service_call::close, 3, "", 307, "OUT", EIO}),
    [](const ::testing::TestParamInfo<file_case>& p) { return std::string(p.param.name); });

TEST_F(RunOptions, FactsOfTheRealSystemAndOfNames) {
  write_file("IN", "a\r\n");
  outcome o = run("IN+MISSING", "OUT", "");
  EXPECT_EQ(o.status, engine::status::kOpenInput);
  EXPECT_STREQ(o.facts.file, "MISSING");
  EXPECT_EQ(o.facts.system_error, ENOENT);
  // A name longer than 63 characters never reaches the system.
  const std::string long_name(64, 'L');
  o = run("IN+" + long_name, "OUT", "");
  EXPECT_EQ(o.status, engine::status::kOpenInput);
  EXPECT_EQ(o.facts.cause, engine::failure_cause::name_too_long);
  EXPECT_EQ(o.facts.file, long_name);
  EXPECT_EQ(o.facts.text, engine::caller_text::input_spec);
  EXPECT_EQ(o.facts.offset, 3);
  const int creates = services.calls(service_call::create);
  o = run("IN", long_name, "");
  EXPECT_EQ(o.status, engine::status::kCreateDestination);
  EXPECT_EQ(o.facts.cause, engine::failure_cause::name_too_long);
  EXPECT_EQ(o.facts.file, long_name);
  EXPECT_EQ(services.calls(service_call::create), creates);
  // A statement: where its reading stopped; a name clash: the input name.
  o = run("IN", "OUT", "FILETYPE (TXT) SORT (1,4,C,Q)");
  EXPECT_EQ(o.status, engine::status::kBadOrder);
  EXPECT_EQ(o.facts.cause, engine::failure_cause::text);
  EXPECT_EQ(o.facts.text, engine::caller_text::control_statements);
  EXPECT_EQ(o.facts.offset, 27);
  EXPECT_EQ(o.facts.length, 1);
  o = run("IN", "OUT", "SORT (1,4,C,A");
  EXPECT_EQ(o.status, engine::status::operand(engine::kStmtSort));
  EXPECT_EQ(o.facts.offset, 13);  // the end of the text
  EXPECT_EQ(o.facts.length, 0);
  o = run("A+IN", "in", "OMIT (1,1,C,EQ,x)");
  EXPECT_EQ(o.status, engine::status::kOutputIsInput);
  EXPECT_STREQ(o.facts.file, "IN");
  EXPECT_EQ(o.facts.offset, 2);
  // A successful run leaves no facts.
  o = run("IN", "OUT", "");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.facts.cause, engine::failure_cause::none);
}

// A full disk under the files a run makes up: the facts name the folder
// and the system's reason, also for the merge's temporaries, which have no
// name left.
TEST_F(RunOptions, FilesTheRunMakesUpNameTheirFolder) {
  std::string lines;
  for (int i = 0; i < 2000; ++i)
    lines += std::to_string(100000 + (i * 7919) % 100000) + std::string(72, '.') + "\r\n";
  write_file("IN", lines);
  const std::string here = std::filesystem::current_path().string();
  engine::run_options fast;
  fast.merge = engine::merge_schedule::total_order;
  fast.memory_bytes = 1;  // every sorted pass goes to a temporary file
  services.short_nth(service_call::write_large, 1, 0);
  outcome o = run("IN", "OUT", "S(1,6,C,A)", fast);
  EXPECT_EQ(o.status, engine::status::kWriteOutput);
  EXPECT_EQ(o.facts.cause, engine::failure_cause::merge_temporary);
  EXPECT_EQ(std::string(o.facts.folder), here);
  EXPECT_EQ(o.facts.system_error, ENOSPC);
  // A work file of the cascade that the disk cannot take.
  dos::faulty_services full(600);
  full.short_nth(service_call::write, 1, 10);
  engine::failure_facts facts;
  engine::run_options cascade;
  cascade.failure = &facts;
  int16_t count = 0;
  int16_t code = 0;
  engine::run_sort_with(full, cascade, "IN", "OUT", "S(1,6,C,A)", &count, &code, nullptr);
  EXPECT_EQ(code, engine::status::kWriteOutput);
  EXPECT_STREQ(facts.file, "SORTWORK.001");
  EXPECT_EQ(std::string(facts.folder), here);
  EXPECT_EQ(facts.system_error, ENOSPC);
}

class Heard : public engine::run_listener {
 public:
  void incomplete_record_dropped(const char* file, uint32_t bytes, bool text_lines) override {
    dropped.push_back(std::string(file) + ":" + std::to_string(bytes) + (text_lines ? " line" : " record"));
  }
  void progress(const engine::run_progress& at) override { heard.push_back(at); }
  std::vector<std::string> dropped;
  std::vector<engine::run_progress> heard;
};

TEST_F(RunOptions, ListenerHearsOfDroppedBytes) {
  write_file("A", "x\r\nyz");  // a last line without its line end
  write_file("B",
             "x\r\nab\x1A"
             "cd");  // an unfinished line before the end byte
  write_file("C", "x\r\n");
  write_file("F", "abcdefg");  // two records of 3 and one byte
  Heard heard;
  engine::run_options options;
  options.listener = &heard;
  EXPECT_EQ(run("A+B+C", "OUT", "", options).records, 3u);
  EXPECT_EQ(run("F", "OUT2", "FILETYPE (FIX,3)", options).records, 2u);
  EXPECT_EQ(heard.dropped, (std::vector<std::string>{"A:2 line", "B:2 line", "F:1 record"}));
  // Nothing is dropped: nothing is heard.
  heard.dropped.clear();
  run("C", "OUT", "", options);
  EXPECT_TRUE(heard.dropped.empty());
}

TEST_F(RunOptions, ListenerHearsEveryPassAndTheMerge) {
  std::string lines;
  for (int i = 0; i < 1000; ++i)
    lines += std::to_string(100000 + (i * 7919) % 1000) + std::string(72, '-') + "\r\n";
  write_file("IN", lines);
  Heard heard;
  engine::run_options options;
  options.listener = &heard;
  const outcome o = run("IN", "OUT", "SORT (1,6,C,A)", options);
  ASSERT_EQ(o.status, 0);
  ASSERT_GE(heard.heard.size(), 4u);
  uint32_t passes = 0;
  size_t merges = 0;
  for (const engine::run_progress& at : heard.heard) {
    if (at.at == engine::run_progress::stage::reading) {
      EXPECT_EQ(at.passes, ++passes);
      EXPECT_EQ(at.work_files, passes);
      EXPECT_EQ(merges, 0u) << "a pass after the final merge began";
    } else {
      ++merges;
      EXPECT_TRUE(at.final_merge);
      EXPECT_EQ(at.to_merge, 1000u);
    }
  }
  EXPECT_GT(passes, 1u);
  EXPECT_EQ(heard.heard.back().merged, 1000u);  // the last report is the merge's end
  EXPECT_EQ(heard.heard[passes].merged, 0u);    // the first, its start
  // A run in one pass hears one report.
  heard.heard.clear();
  write_file("SMALL", "b\r\na\r\n");
  run("SMALL", "OUT", "SORT (1,1,C,A)", options);
  ASSERT_EQ(heard.heard.size(), 1u);
  EXPECT_EQ(heard.heard[0].records_read, 2u);
}

// With LF line ends: the framing, the CRLF item, the text trailer; the
// other file types' trailers stay.
TEST_F(RunOptions, LfLineEndsChangeOnlyTheTextForms) {
  engine::run_options lf;
  lf.lf_line_ends = true;
  write_file("IN", "b\r\na\n");
  EXPECT_EQ(run("IN", "OUT", "SORT (1,1,C,A)", lf).records, 2u);
  EXPECT_EQ(read_file("OUT"), "a\nb\r\n");
  for (const char* type : {"MP", "PCB", "TXT", "TAB"}) {
    EXPECT_EQ(run("IN", "OUT", std::string("FILETYPE (") + type + ")", lf).records, 2u) << type;
    EXPECT_EQ(read_file("OUT"), "b\r\na\n") << type;
  }
  // RECL counts the one byte of the line end.
  EXPECT_EQ(run("IN", "OUT", "OUTR (RECL,1,1,CRLF)", lf).records, 2u);
  EXPECT_EQ(read_file("OUT"), std::string("\x02\x00"
                                          "b\n\x02\x00"
                                          "a\n",
                                          8));
  // A quoted CR LF is a literal, not the item, and stays.
  write_file("CTL", "OUTR (1,1,\"\r\n\")");
  EXPECT_EQ(run("IN", "OUT", read_file("CTL"), lf).records, 2u);
  EXPECT_EQ(read_file("OUT"), "b\r\na\r\n");
  // FE keeps its end byte, OUTF its padding.
  write_file("FIX", "abcdef");
  EXPECT_EQ(run("FIX", "OUT", "FILETYPE (FE) RECO (3)", lf).records, 2u);
  EXPECT_EQ(read_file("OUT"), "abcdef\x1A");
  EXPECT_EQ(run("FIX", "OUT", "FILETYPE (FIX,3) OUTF (CR)", lf).records, 2u);
  EXPECT_EQ(read_file("OUT").size(), 256u);
}

TEST_F(RunOptions, StandardOutputIsRefusedForOutputsRewrittenAtTheEnd) {
  engine::run_options streams;
  streams.dash_is_standard_stream = true;
  write_file("IN", "abc");
  write_file("CR", std::string("\x00\x03\x00\x00\x01\x00"
                               "abc",
                               9));  // length 3 high byte first, count 1
  for (const char* control : {"FILETYPE (CR)", "FILETYPE (FIX,3) OUTF (CR)"}) {
    const outcome o = run(control[10] == 'C' ? "CR" : "IN", "-", control, streams);
    EXPECT_EQ(o.status, engine::status::kCreateDestination) << control;
    EXPECT_EQ(o.facts.cause, engine::failure_cause::not_rewritable) << control;
    // Refused before standard output was ever asked for.
    for (const std::string& created : services.created()) EXPECT_NE(created, "-") << control;
  }
  // Without the option "-" is a file name like any other.
  EXPECT_EQ(run("IN", "-", "FILETYPE (FIX,3) OUTF (CR)").status, 0);
  EXPECT_EQ(read_file("-").size(), 256u);
}

}  // namespace
