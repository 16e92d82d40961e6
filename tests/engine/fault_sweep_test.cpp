// A fault sweep over whole runs. For each run of a small corpus, a clean
// run counts the calls of every DOS service; then every call of every
// service fails in turn, and every read and write comes back short in
// turn. After each such run: the status is not 0, or the output is the
// clean run's (a failure the run may pass over, such as a claim that
// moves on to another character); no handle is left open and no scratch
// ticket held; no temporary file is left (unless the failed call was the
// removal of that very file); the inputs are byte for byte as they were;
// and the output file holds either what it held before the run or the
// clean run's whole output, never a part.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/status_codes.h"
#include "platform/faulty_dos.h"
#include "tests/engine/input/btrieve_test_manager.h"
#include "tests/engine/output/dbase_files.h"
#include "tests/support/sweep_faults.h"
#include "tests/support/test_support.h"

namespace {

using btrieve_testing::TestRecordManager;
using dos::service_call;
using testing_support::file_exists;
using testing_support::read_file;
using testing_support::sort_run;
using testing_support::write_file;

constexpr const char* kOldOutput = "the output of an earlier run";

// One run of the corpus: its input files, its texts and its memory.
struct corpus_run {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  std::string input_spec;
  std::string output;
  std::string control;
  uint16_t paragraphs;
  bool record_manager;  // BT: the test record manager holds the files below
  std::vector<std::string> bt_records;
};

// 16-byte text lines; only every 100th is kept by the OMIT below, so that
// each of the 31 passes leaves a short string and the intermediate merge
// stays cheap.
std::string merge_lines() {
  std::string s;
  for (int i = 0; i < 253 * 31 + 40; ++i) {
    std::string line = std::to_string(100000 + (i * 7919) % 100000);
    line += i % 100 == 0 ? "keep...." : "drop....";
    s += line + "\r\n";
  }
  return s;
}

std::string few_lines() {
  std::string s;
  for (int i = 0; i < 40; ++i) s += std::to_string(900000 - i * 37) + " line " + std::to_string(i) + "\r\n";
  return s;
}

std::string db3_input() {
  std::vector<std::vector<std::string>> records;
  for (int i = 0; i < 700; ++i)
    records.push_back({testing_support::joined("N", (i * 389) % 1000), std::to_string(i % 1000)});
  return output_testing::dbase3_file({{"NAME", 'C', 6}, {"PTS", 'N', 3}}, records, 700);
}

std::vector<std::string> bt_records() {
  std::vector<std::string> records;
  uint32_t x = 4711;
  for (int i = 0; i < 200; ++i) {
    x = x * 1103515245u + 12345u;
    records.push_back(std::to_string(100000 + (x >> 8) % 900000) + std::string(14 + (x >> 4) % 60, 'r'));
  }
  return records;
}

const std::vector<corpus_run>& corpus() {
  static const std::vector<corpus_run> runs = {
      {"OnePass",
       {{"IN.TXT", few_lines()}},
       "IN.TXT",
       "OUT.TXT",
       "S(1,6,C,A) OUTR (1,6,\" \",8,6,CRLF)",
       600,
       false,
       {}},
      {"PassesWithAnIntermediateMerge",
       {{"IN.TXT", merge_lines()}},
       "IN.TXT",
       "OUT.TXT",
       "S(1,6,C,D) OMIT (7,4,C,EQ,drop)",
       600,
       false,
       {}},
      {"Db3WithAKeptHeader",
       {{"IN.DBF", db3_input()}},
       "IN.DBF",
       "OUT.DBF",
       "FILETYPE (DB3) S(2,6,C,A)",
       600,
       false,
       {}},
      {"BtThroughTheRecordManager",
       {},
       "BIG.BTR",
       "OUT.TXT",
       "FILETYPE (BT) S(1,6,C,A) OUTR (1,6,CRLF)",
       600,
       true,
       bt_records()},
  };
  return runs;
}

// A fault: the nth call of a service fails, or comes back short.
using fault = testing_support::sweep_fault;

std::string fault_name(const fault& f) { return testing_support::sweep_fault_name(f); }

std::vector<fault> faults() { return testing_support::sweep_faults(); }

// What one run leaves.
struct outcome {
  int16_t status = 0;
  uint32_t count = 0;
  std::string output;
  testing_support::leftovers left;
  std::vector<std::string> work_files;
  std::map<service_call, int> calls;
  int manager_files_open = 0;  // BT: files the record manager still has open
};

class SweepRig : public testing_support::ScratchDir {
 protected:
  // Empties the folder and writes the run's inputs and an earlier output.
  void prepare(const corpus_run& run) {
    for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
    for (const auto& [name, bytes] : run.files) write_file(name, bytes);
    write_file(run.output, kOldOutput);
  }

  outcome run_once(const corpus_run& run,
                   const std::function<void(dos::faulty_services&, TestRecordManager&)>& arrange) {
    prepare(run);
    dos::faulty_services services(run.paragraphs);
    TestRecordManager manager;
    if (run.record_manager) {
      manager.install(services);
      manager.add_variable(run.input_spec, 6, run.bt_records);
    }
    arrange(services, manager);
    const auto r = sort_run(run.input_spec, run.output, run.control, &services);
    outcome o;
    o.status = r.status;
    o.count = r.full_count;
    o.output = read_file(run.output);
    o.left = testing_support::leftovers_of(services);
    o.work_files = testing_support::work_files_left();
    for (const fault& f : faults()) o.calls[f.service] = services.calls(f.service);
    o.manager_files_open = manager.files_open();
    return o;
  }

  // The checks after a faulted run; `what` names the fault. A record
  // manager whose Close was made to fail keeps its file open.
  void check(const corpus_run& run, const outcome& clean, const outcome& o, const std::string& what,
             bool close_failed = false) {
    SCOPED_TRACE(what + " -> status " + std::to_string(o.status));
    EXPECT_EQ(o.manager_files_open, close_failed ? 1 : 0) << "files the record manager still has open";
    if (o.status == 0) {
      EXPECT_TRUE(o.output == clean.output) << "status 0 with another output";
      EXPECT_EQ(o.count, clean.count);
      EXPECT_TRUE(o.work_files.empty());
    } else {
      EXPECT_TRUE(o.output == kOldOutput || o.output == clean.output) << "a part of the output was left";
    }
    testing_support::expect_nothing_left(o.left);
    for (const auto& [name, bytes] : run.files)
      EXPECT_TRUE(read_file(name) == bytes) << "input changed: " << name;
  }
};

// A run of the corpus and the fault it is swept with.
struct sweep_param {
  size_t run;
  fault f;
};

std::string param_name(const sweep_param& p) {
  return std::string(corpus()[p.run].name) + "_" + fault_name(p.f);
}

void PrintTo(const sweep_param& p, std::ostream* os) { *os << param_name(p); }

std::vector<sweep_param> sweep_params() {
  std::vector<sweep_param> all;
  for (size_t run = 0; run < corpus().size(); ++run)
    for (const fault& f : faults()) all.push_back({run, f});
  return all;
}

class FaultSweep : public SweepRig, public ::testing::WithParamInterface<sweep_param> {};

TEST_P(FaultSweep, EveryCallFailsOrComesBackShortInTurn) {
  const corpus_run& run = corpus()[GetParam().run];
  const fault f = GetParam().f;
  const outcome clean = run_once(run, [](dos::faulty_services&, TestRecordManager&) {});
  ASSERT_EQ(clean.status, 0) << "the clean run fails";
  ASSERT_NE(clean.output, kOldOutput);
  ASSERT_TRUE(clean.left.temporaries.empty());
  if (std::string(run.name) == "PassesWithAnIntermediateMerge") {
    ASSERT_GT(clean.calls.at(service_call::rename), 0) << "no intermediate merge";
  }
  const int calls = clean.calls.at(f.service);
  for (int n = 1; n <= calls; ++n) {
    const outcome o = run_once(run, [&](dos::faulty_services& d, TestRecordManager&) {
      if (f.shorten) d.short_nth(f.service, n, 1);
      else d.fail_nth(f.service, n);
    });
    check(run, clean, o, fault_name(f) + " #" + std::to_string(n));
    if (HasFailure()) return;  // one broken call is enough to see
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, FaultSweep, ::testing::ValuesIn(sweep_params()),
                         [](const ::testing::TestParamInfo<sweep_param>& param) {
                           return param_name(param.param);
                         });

// The record manager's operations of a BT run fail in turn as well.
class RecordManagerSweep : public SweepRig {};

TEST_F(RecordManagerSweep, EveryRecordManagerCallFailsInTurn) {
  const corpus_run& run = corpus()[3];
  const outcome clean = run_once(run, [](dos::faulty_services&, TestRecordManager&) {});
  ASSERT_EQ(clean.status, 0);
  TestRecordManager counting;
  {
    prepare(run);
    dos::faulty_services services(run.paragraphs);
    counting.install(services);
    counting.add_variable(run.input_spec, 6, run.bt_records);
    ASSERT_EQ(sort_run(run.input_spec, run.output, run.control, &services).status, 0);
  }
  using namespace btrieve_testing;
  for (const uint16_t op : {kOpen, kClose, kStat, kGetPosition, kGetDirect, kStepNext, kVersion}) {
    for (int n = 1; n <= counting.calls(op); ++n) {
      const outcome o =
          run_once(run, [&](dos::faulty_services&, TestRecordManager& m) { m.fail_nth(op, n, 2); });
      check(run, clean, o, "record manager operation " + std::to_string(op) + " #" + std::to_string(n),
            op == kClose);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
