// run_options: how a run is carried out, beside what it does (the control
// statements). The caller sets them before the run; every phase reads them
// through the run_context and none changes them. Left at their defaults
// they give the runs the statements describe: the cascade of work files,
// one thread (the C entries set their own, library_options.h). The merge
// options change only how fast, in how much memory and with which
// temporary files a run is carried out, never what it writes, counts or
// reports.
//
// Two of them point at the caller's own objects, which the engine uses
// while the run goes on: the listener hears of dropped bytes and of the
// progress; failure receives the facts of the first failure when the run
// ends. The engine never prints for them.
#pragma once

#include <cstdint>

#include "engine/core/failure_facts.h"
#include "engine/core/file_name.h"
#include "engine/core/limits.h"
#include "platform/program_interface.h"

namespace dos {
class services;
}

namespace engine {

// Where a run stands, as the listener hears it.
struct run_progress {
  enum class stage : uint8_t { reading, merging };
  stage at = stage::reading;
  // reading: after each pass has been written
  uint32_t records_read = 0;  // input records read so far
  uint32_t passes = 0;        // passes written so far
  uint16_t work_files = 0;    // sorted strings waiting on work files
  // merging: at its start, every kMergeProgressRecords records, and at its end
  bool final_merge = false;  // the merge writes the output file (else an intermediate one)
  uint32_t merged = 0;       // records the merge has written
  uint32_t to_merge = 0;     // records the merge has to write
};

// How the sorted passes of a run too large for one pass are merged.
enum class merge_schedule : uint8_t {
  // Every pass a work file, 30 at most, intermediate merges into string 1:
  // the schedule the run's statements describe.
  cascade,
  // Where the comparison is a strict weak order and no PAUS is given: the
  // passes are kept as sorted runs (in memory up to memory_bytes, beyond
  // it in temporary files) and merged once by the total order that the
  // cascade writes. Every other run takes the cascade.
  total_order,
};

// Records between two merge progress reports: cheap beside the merge.
constexpr uint32_t kMergeProgressRecords = 65536;

// What the caller hears while a run goes on; the calls come from the
// run's own thread, between two steps of the engine, and must not call it.
class run_listener {
 public:
  virtual ~run_listener() = default;
  // The last `bytes` bytes of the input file `file` frame no complete
  // record (a last line without its line end when text_lines, else a part
  // of a record) and are left out, as the file types prescribe.
  virtual void incomplete_record_dropped(const char* file, uint32_t bytes, bool text_lines) {
    (void)file;
    (void)bytes;
    (void)text_lines;
  }
  // The text-lines input file `file`, read with CR LF line ends, has a
  // first line that ends in LF alone: it was meant for lf_line_ends.
  // Heard at most once per file, before its first records are framed.
  virtual void lines_end_in_lf(const char* file) { (void)file; }
  virtual void progress(const run_progress& at) { (void)at; }
  // The run has waited a second for its work-file set (USER), which
  // another run holds, and goes on waiting: `first` and `last` are the
  // names of its first and last string (SORTWORK.c01, SORTWORK.c0U, with
  // the WORK drive). Heard once per run.
  virtual void waiting_for_work_files(const char* first, const char* last) {
    (void)first;
    (void)last;
  }
  // The run has waited a second for a work-file set (no USER) while live
  // runs hold every one in the host folder `folder`, and goes on waiting.
  // Heard once per run.
  virtual void waiting_for_a_work_file_set(const char* folder) { (void)folder; }
};

// What a run of total_order may hold beyond memory_bytes, whatever the
// input: kFixedAllowance for the program, the sort area, the write buffer
// of a temporary file, the read blocks of the files a merge reads (up to
// 16 MB beyond the budget), the copies of merged parts waiting to be
// handed on (up to about 24 MB beyond it) and one pass kept beyond it when
// nothing else is in memory; kThreadAllowance a thread for its stack and
// the scratch arrays of the pass it sorts.
constexpr uint64_t kFixedAllowance = uint64_t{64} << 20;
constexpr uint64_t kThreadAllowance = uint64_t{2} << 20;
constexpr uint64_t memory_allowance(uint16_t threads) { return kFixedAllowance + kThreadAllowance * threads; }

struct run_options {
  merge_schedule merge = merge_schedule::cascade;
  // Real memory for total_order, in bytes: the kept runs, the runs
  // merged in memory, the read blocks of temporary files and the copies
  // of merged parts all count against it; they spill to temporary files,
  // wait for the threads or stay unmerged rather than go beyond it. The
  // run's peak resident memory is at most memory_bytes plus
  // memory_allowance(threads); a run that the system refuses that much
  // fails with 255 (failure_cause::memory).
  uint64_t memory_bytes = uint64_t{256} << 20;
  // Threads for sorting passes and merging (1: all on the caller's thread).
  uint16_t threads = 1;
  // Text lines end at LF instead of CR LF: input of TXT, TAB, MP and PCB
  // is framed at each LF (a CR before it stays in the line, and the byte
  // 1Ah is data like any other), the CRLF item of OUTR writes a single
  // LF, and the text types' output gets no 1Ah end byte.
  bool lf_line_ends = false;
  // The name "-" stands for standard input where an input file is named,
  // and for standard output as the output name (never compared with the
  // input names). The services must map it (posix_services does when asked).
  bool dash_is_standard_stream = false;
  // The longest file name the run takes (input, output, collating file):
  // the design's 63 characters, or up to the system's kLongestSystemName.
  // A longer name is refused as one that cannot be opened or created. A
  // run that takes names longer than the design's also takes longer texts
  // to hold them (longest_text).
  uint16_t max_name_length = kLongestDesignName;
  // A run on several threads may set the process's allocator so that
  // blocks of a megabyte or more get mappings of their own, which go back
  // to the system when freed, and the run's memory budget holds for what
  // the process keeps resident. The setting outlives the run: only a
  // program that owns its process (sortrun, evaluate) turns it on; a
  // library run leaves its host's allocator as it found it.
  bool tune_process_allocator = false;
  // The files a run may hold open at once beside its others (the claim,
  // the input, the output, the header work file): 0 for no limit. From it
  // come the strings the cascade keeps before it merges them (at most
  // the design's 30) and the temporaries the merge of kept runs keeps; a
  // smaller room merges earlier and more often, never differently.
  uint32_t open_file_room = 0;
  run_listener* listener = nullptr;  // may be null
  failure_facts* failure = nullptr;  // may be null; set when the run ends
};

// The descriptors a run keeps for its other files, beside its strings.
constexpr uint32_t kOtherOpenFiles = 6;

// The room for strings and temporaries that `free` descriptors leave
// (0 for no limit).
inline uint32_t open_file_room(unsigned free) {
  if (free == 0) return 0;
  return free > kOtherOpenFiles + 4 ? free - kOtherOpenFiles : 4;
}

// The strings the cascade holds before it merges them into one: the
// design's 30, fewer when half the room of open files is less (the other
// half is the temporaries').
inline uint16_t strings_at_once(const run_options& options) {
  if (options.open_file_room == 0 || options.open_file_room / 2 >= kMaxWorkFiles) return kMaxWorkFiles;
  return static_cast<uint16_t>(options.open_file_room / 2 < 2 ? 2 : options.open_file_room / 2);
}

// The longest name a run takes, at most the system's.
inline size_t longest_name(const run_options& options) {
  return options.max_name_length < kLongestSystemName ? options.max_name_length : kLongestSystemName;
}

// The longest text (input specification, output name, control statements)
// a run takes: the design's 255 characters; with names longer than the
// design's, as many as the scanner's 16-bit offsets reach (kLongestText).
inline uint16_t longest_text(const run_options& options) {
  return longest_name(options) > kLongestDesignName ? kLongestText : kMaxRequestText;
}

// run_sort on the given services; full_count (may be null) receives all
// 32 bits of the number of records written.
int run_sort_with(dos::services& services, const char* input_spec, const char* output_name,
                  const char* control_statements, int16_t* count, int16_t* status, uint32_t* full_count);

// The same with the given options.
SORTENGINE_PROGRAM_INTERFACE int run_sort_with(dos::services& services, const run_options& options,
                                               const char* input_spec, const char* output_name,
                                               const char* control_statements, int16_t* count,
                                               int16_t* status, uint32_t* full_count);

}  // namespace engine
