// destination: the file that a pass or a merge writes, with the output
// buffer in front of it.
//
// A destination is either the run's output file or a work file. create()
// makes the file (210); for the output file it first shows the diskette
// prompt when PAUS was given, and right behind the create it writes the
// kept input header or the OUTF header when the run keeps a header.
// Records go in through append() in the form the destination needs: a
// work-file record (length, record number, byte address, the bytes as
// read) for a work file; for the output file the OUTR rebuild, an MI slot
// without its first two bytes, or the record as read. append() answers
// false with nothing appended when the record does not fit the rest of the
// buffer; put() then flushes and tries once more. flush() writes the used
// part of the buffer with one write (240). finish() ends the output file:
// the trailer of its type (321) and the record count in its header (319;
// 325 when the count does not fit a 16-bit count field); a work file has
// neither. put_work_record() takes a record kept outside the sort area
// (the merge of kept runs) in the work-file form, or in the short form of
// a run whose output needs no record numbers (kept_run.h), and writes it
// as put() would write the same record from the area. close() closes the file
// with the failure code its caller gives (307 for a pass, 231 for a
// merge). Every failure keeps the destination's name and the system's
// reason in the run's facts.
//
// The output file's name is the caller's, whole: a name longer than the
// run takes (run_options::max_name_length) is refused (210) before the
// system sees it.
// Standard output (the name "-" when the run's options make it a stream)
// is written once and in order, in place, so an output whose header is
// rewritten at the end (the record count of CR, DBI, DB3 and OUTF) is
// refused there (210) before anything is written.
//
// An output file that is a regular file, or not there yet, appears only
// when it is complete (a device or a pipe, below, is written as the run
// goes). create() writes it as a temporary of the services (create_temporary: without a name where
// the file system allows, else an exclusive random name beside it), and
// close() puts that in place of the output file (commit_temporary), after
// the last byte, the trailer and the count; a failed rename is 324. A
// destination reset or dropped before that drops the temporary, so a
// failed or interrupted run leaves the output file as it was, and a plain
// sort onto its own input keeps the input whole until the rename. An
// existing output file that the runner may not write is refused (210),
// as a shell's redirection would refuse it; one that is not a regular
// file (a device, a pipe) cannot be replaced and is written in place, as
// before. Work files are names the run makes up: each is created
// exclusively (never through a link, never truncated), tracked with the
// run's work_claim first; a stale file of the runner's own at the name is
// removed first, anything else there refuses the file (210).
//
// The destination owns the run's count of records written: every record
// appended counts (254 rather than a count past 32 bits), a merge
// restarts it, and the passes that the total-order schedule keeps instead
// of writing them to work files are counted through it; the run reports
// it at its end. It also keeps its own first failure, with the file's
// facts (failure()), which the schedule that called it takes into the
// run's status; the destination never writes the run's status. The
// handle is owned: a destination that is dropped or reset after a failure
// closes its file without a report.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/core/file_name.h"
#include "engine/core/folder_failure.h"
#include "engine/core/limits.h"
#include "engine/core/run_options.h"
#include "engine/core/run_status.h"
#include "engine/core/settings.h"
#include "engine/core/sort_area.h"
#include "engine/core/sort_request.h"
#include "engine/core/work_claim.h"
#include "engine/core/work_files.h"
#include "engine/output/record_form.h"
#include "platform/dos.h"
#include "platform/file_handle.h"

namespace engine {

enum class destination_kind : uint8_t { output_file, work_file };

// The caller's output name, whole.
file_name output_file_name(const sort_request& request);

// True when the output file type (or OUTF) rewrites the header at the end
// with the record count.
bool output_rewritten_at_end(const run_settings& settings);

// The diskette prompt of PAUS: "Ready to create output file", LF CR,
// "change diskettes and strike any key"; typed keys are discarded, one key
// is read without echo, and CR LF ends the line.
void diskette_pause(dos::services& dos);

class destination {
 public:
  destination(dos::services& dos, const run_options& options, const run_settings& settings,
              const sort_area& area, work_claim& claim, work_file_set& work)
      : dos_(dos), options_(options), settings_(settings), area_(area), claim_(claim), work_(work) {}
  ~destination() { reset(); }
  destination(const destination&) = delete;
  destination& operator=(const destination&) = delete;

  bool create(const char* name, destination_kind kind);
  bool is_open() const { return file_.is_open(); }

  bool append(const uint8_t* descriptor);
  bool put(const uint8_t* descriptor, uint16_t too_long);
  // The same for a record that lies outside the sort area, given as a
  // work-file record (length, record number, byte address, the bytes), or
  // with the length alone in front (prefix kShortRecordPrefix).
  bool put_work_record(const uint8_t* work_record, uint16_t too_long, uint16_t prefix = kWorkRecordPrefix);
  bool flush();
  // Bytes formatted elsewhere, the forms of `records` whole records
  // (record_form.h): written with one write behind what the buffer holds
  // (240) and counted as put() counts them (254).
  bool write_formatted(const uint8_t* bytes, size_t count, uint32_t records);
  bool finish(bool input_ended_with_marker);

  // The records written so far (since the last restart).
  uint32_t records_written() const { return records_written_; }
  // A merge writes every record once more: the count starts again from 0.
  void restart_count() { records_written_ = 0; }
  // Records kept by the total-order schedule, counted as the work files
  // they stand for would have counted them.
  void count_kept(uint32_t records) { records_written_ += records; }
  // The first failure of the run's destination, with its facts; code 0
  // while there is none. Kept until start_run().
  const run_status& failure() const { return failure_; }
  // A new run: no file, no count, no failure.
  void start_run() {
    reset();
    records_written_ = 0;
    failure_ = run_status{};
  }
  // A work file is not closed: close() keeps it open for the merge that
  // reads it, and take_work_file() hands it on.
  bool close(uint16_t failure);
  dos::file_handle take_work_file() { return std::move(kept_); }

  // Writes bytes straight to the file, behind what was flushed; false on
  // an error or a short write (no status).
  bool write_bytes(const uint8_t* bytes, uint16_t count);

  // The header, trailer and count steps of create() and finish().
  bool copy_header();
  bool write_trailer(bool input_ended_with_marker);
  bool update_record_count();

  // Bytes in use in the output buffer, and the bytes still free.
  uint16_t buffer_fill() const { return fill_; }
  uint32_t space() const { return fill_ < area_.output_buffer_size ? area_.output_buffer_size - fill_ : 0u; }

  // Closes a file still open (without a report), removes an output file's
  // temporary file that has not been renamed into place, and forgets both.
  void reset();

  // True while the output file is written as a temporary.
  bool writes_temporary() const { return temporary_; }

 private:
  bool create_output(const char* name);
  bool create_work_file(const char* name);
  bool count_record();
  bool append_record(const uint8_t* descriptor, const uint8_t* record);
  bool pad_to_multiple(uint16_t block, uint8_t fill);
  bool write_outf_header();
  bool copy_header_work_file();
  uint8_t* buffer_end() const { return area_.output_buffer() + fill_; }
  // A work file's failures name its folder too.
  bool fail_here(uint16_t code) {
    if (kind_ == destination_kind::work_file)
      return fail_in_folder(failure_, code, failure_cause::file, dos_, name_.data(), dos_.last_error());
    return fail_on_file(failure_, code, name_.data(), dos_.last_error());
  }
  bool fail_here_without_reason(uint16_t code) { return fail_on_file(failure_, code, name_.data(), 0); }

  dos::services& dos_;
  const run_options& options_;
  const run_settings& settings_;
  // The form of the output file's records, set when it is created (the
  // settings are complete by then), or at the first record put.
  std::optional<record_form> form_;
  const sort_area& area_;
  work_claim& claim_;
  work_file_set& work_;    // the header work file, copied from its open handle
  dos::file_handle kept_;  // the work file last closed, open for its merge
  run_status failure_;     // its code and facts; records_written below
  uint32_t records_written_ = 0;
  dos::file_handle file_;
  bool temporary_ = false;  // file_ is a temporary of the services, put in place at close
  destination_kind kind_ = destination_kind::output_file;
  file_name name_;  // of the file being written
  uint16_t fill_ = 0;
};

}  // namespace engine
