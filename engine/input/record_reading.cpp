// Record reading: one fill of the sort area per pass.
//
// The fill walks the record chunks in order. Each read asks for as many
// bytes as the current chunk still has room for and lands there;
// the scan of that read then frames its bytes in place and appends one
// descriptor per record. A scan ends in one of four ways:
//   - the bytes are used up, an incomplete record left over: when the read
//     did not reach the end of the file, the bytes left over are carried
//     (input_cursor::carried) and the next read of the file begins with
//     them, at the start of the next chunk (or of the next pass): they end
//     up exactly where moving the file back and reading them again would
//     put them, without a seek and without reading them twice, so that a
//     pipe is read like a file;
//   - the end marker of the file type: the rest of the file is ignored;
//   - the descriptor table is full: the same carry, then the pass ends;
//   - the record limit is passed: the file is closed and reading ends.
// When a read reached the end of its file (a short read or the marker),
// the fill closes it and opens the next name of the list, whose data
// follows in the same chunk.
//
// A read that brings fewer bytes than asked is the end of the file only
// when a further one-byte read brings nothing (else 216: the rest of the
// file would be lost). A DBI or DB3 file whose data ends before the
// record count of its own header is reached is damaged: 251, rather than
// a run that drops the missing records and succeeds. Limits fail rather
// than wrap: a record number past 32 bits (254), a byte address past
// 4 GiB when RBA uses it (253).
//
// Invariants: every byte of a file is framed exactly once over all passes,
// so no record is lost or delivered twice; records_read and input_offset
// run on across all passes and all files of the list; a record never spans
// two chunks. A read that frames nothing fails with 245 only when it began
// at the start of a chunk (the record is longer than a whole chunk); a read
// behind a previous file's data in a partly filled chunk moves its record
// to the next chunk instead. Flagged MI slots that a read consumed count as
// progress, so a long run of them never refuses a valid file.
//
// A plain sort may write its output over one of its inputs (the output
// replaces the file only once everything is read). When that input has
// bytes which the fill leaves unread (an incomplete last record, or what
// follows an end marker), replacing it would lose them: the fill fails
// with 326 instead and the file stays as it is.
#include "engine/input/record_reading.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/status_codes.h"
#include "engine/input/btrieve.h"
#include "engine/input/input_files.h"
#include "engine/records/file_types.h"

namespace engine {
namespace {

// How the scan of one read ended.
enum class scan_end : uint8_t { bytes_used, end_marker, table_full, limit_passed };

struct fill_context {
  const run_context& run;
  const run_settings& settings;
  const sort_area& area;
  input_cursor& input;
  pass_records& pass;
  run_status& status;
};

// True when the run's output file is the existing file `name` reaches
// (the same device and inode, whatever the spelling or link).
bool output_replaces(const run_context& run, const file_name& name) {
  const sort_request& request = run.request;
  if (run.options.dash_is_standard_stream && request.output_name_length == 1 && request.output_name[0] == '-')
    return false;
  file_name output;
  if (!output.assign(request.output_name, request.output_name_length)) return false;
  dos::file_identity input_identity;
  dos::file_identity output_identity;
  run.dos.identify(name.data(), input_identity);
  if (!input_identity.exists) return false;
  run.dos.identify(output.data(), output_identity);
  return output_identity == input_identity;
}

// Opens the named input file read-only and moves it behind its bypassed
// bytes (every file of the list alike).
bool open_input(fill_context& fill, const file_name& name) {
  input_cursor& in = fill.input;
  in.name = name;
  if (!in.file.open(fill.run.dos, name.data(), dos::open_mode::read_only))
    return fail_on_file(fill.status, status::kOpenInput, name.data(), fill.run.dos.last_error());
  in.open = true;
  in.carried.clear();
  in.replaced_by_output = output_replaces(fill.run, name);
  in.file_position = 0;
  in.file_records = 0;
  in.file_counted = false;
  in.line_end_seen = false;
  const header_words& header = traits(fill.settings.file_type).header;
  if (header.count_width > 0) {
    uint8_t count[4] = {};
    uint16_t got = 0;
    if (!fill.run.dos.read_at(in.file.get(), static_cast<uint32_t>(header.count_offset), count,
                              header.count_width, got) ||
        got != header.count_width)
      return fail_on_file(fill.status, status::kReadInput, name.data(), fill.run.dos.last_error());
    in.file_stated = header.count_width == 4 ? load_le32(count) : load_le16(count);
    in.file_counted = true;
  }
  if (fill.settings.marks.given(kStmtBypa)) {
    uint32_t position = 0;
    if (!fill.run.dos.seek(in.file.get(), dos::seek_from::start, fill.settings.bypass_bytes, position))
      return fail_on_file(fill.status, status::kSeekBypass, name.data(), fill.run.dos.last_error());
    in.file_position = fill.settings.bypass_bytes;
  }
  return true;
}

// fail() for a step on the current input file.
bool fail_on_input(fill_context& fill, uint16_t code, int system_error) {
  return fail_on_file(fill.status, code, fill.input.name.data(), system_error);
}

// A read that brought fewer bytes than asked ends the file only when
// nothing follows: one more byte is asked for to make sure (a read that
// came back short before the end would drop the rest of the file).
bool confirm_end(fill_context& fill) {
  uint8_t probe = 0;
  uint16_t more = 0;
  if (!fill.run.dos.read(fill.input.file.get(), &probe, 1, more))
    return fail_on_input(fill, status::kReadInput, fill.run.dos.last_error());
  if (more != 0) return fail_on_input(fill, status::kReadInput, 0);
  return true;
}

// At the end of a file's data: a DBI or DB3 file must hold the records its
// header states (more are read as they come).
bool check_stated_count(const fill_context& fill) {
  if (fill.input.file_counted && fill.input.file_records < fill.input.file_stated)
    return fail_on_file(fill.status, status::kRecordsMissing, fill.input.name.data(), 0);
  return true;
}

// Opens the next name of the list; `none` when the list is used up.
bool open_next_input(fill_context& fill, bool& none) {
  file_name name;
  token spelled;
  none = false;
  switch (next_input_name(fill.run, fill.input.list_position, name, &spelled)) {
    case input_name::none: none = true; return true;
    case input_name::too_long: return fail_input_name(fill.run, input_name::too_long, spelled, fill.status);
    case input_name::found: break;
  }
  return open_input(fill, name);
}

bool close_input(fill_context& fill) {
  fill.input.open = false;
  fill.input.carried.clear();
  return fill.input.file.close() || fail_on_input(fill, status::kCloseInput, fill.run.dos.last_error());
}

// Carries the `remaining` bytes at `from`, the end of the last read, over
// to the next read of the file (322 when they cannot be held).
bool carry_over(fill_context& fill, const uint8_t* from, uint16_t remaining) {
  if (!fill.input.carried.put_back(from, remaining)) return fail_on_input(fill, status::kReposition, ENOMEM);
  fill.input.file_position -= remaining;
  return true;
}

// Reads up to ask bytes of the current file to `at`, the carried bytes
// first: got below ask is the end of the file (confirmed).
bool read_input(fill_context& fill, uint8_t* at, uint16_t ask, uint16_t& got) {
  got = fill.input.carried.take(at, ask);
  if (got == ask) return true;
  const auto want = static_cast<uint16_t>(ask - got);
  uint16_t more = 0;
  if (!fill.run.dos.read(fill.input.file.get(), at + got, want, more) || more > want)
    return fail_on_input(fill, status::kReadInput, fill.run.dos.last_error());
  got = static_cast<uint16_t>(got + more);
  return more == want || confirm_end(fill);
}

// Unread bytes of the file that the output replaces: 326.
bool refuse_unread(fill_context& fill, uint64_t bytes) {
  if (bytes == 0 || !fill.input.replaced_by_output) return true;
  fail_on_input(fill, status::kOutputWouldLoseInput, 0);
  fill.status.facts.cause = failure_cause::unread_input;
  fill.status.facts.bytes = bytes;
  return false;
}

// Bytes at the end of the current file's data that frame no record.
bool report_dropped(fill_context& fill, uint32_t bytes) {
  if (bytes != 0 && fill.run.options.listener)
    fill.run.options.listener->incomplete_record_dropped(fill.input.name.data(), bytes,
                                                         traits(fill.settings.file_type).text_lines);
  return refuse_unread(fill, bytes);
}

// The bytes of the end marker that stops the data.
uint16_t end_marker_length(const run_settings& settings) {
  switch (traits(settings.file_type).framing) {
    case record_framing::self_counting_word: return 2;
    case record_framing::delimited: return static_cast<uint16_t>(settings.gp_end_marker.size());
    default: return 1;
  }
}

// The data of the current file ended at its end marker, `unfinished`
// bytes after the last record, with `in_read` bytes of this read from
// there on (marker included): what the file holds behind the marker is
// left unread too, which matters only for the file the output replaces.
bool report_end_marker(fill_context& fill, uint16_t unfinished, uint32_t in_read) {
  if (!report_dropped(fill, unfinished)) return false;
  if (!fill.input.replaced_by_output) return true;
  uint32_t size = 0;
  if (!fill.run.dos.seek(fill.input.file.get(), dos::seek_from::end, 0, size))
    return fail_on_input(fill, status::kReadInput, fill.run.dos.last_error());
  const uint64_t marker_at = fill.input.file_position - (in_read - unfinished);
  const uint64_t behind = marker_at + end_marker_length(fill.settings);
  return refuse_unread(fill, size > behind ? size - behind : 0);
}

// A text file read with CR LF line ends whose first line ends in LF alone
// was meant for LF line ends; the listener hears of it once per file.
void check_first_line_end(fill_context& fill, const uint8_t* address, uint16_t count) {
  if (fill.input.line_end_seen || fill.run.options.lf_line_ends ||
      !traits(fill.settings.file_type).text_lines)
    return;
  const auto* lf = static_cast<const uint8_t*>(std::memchr(address, '\n', count));
  if (!lf) return;  // no line end yet: the next read looks again
  fill.input.line_end_seen = true;
  const bool lone = lf == address || lf[-1] != '\r';
  if (lone && fill.run.options.listener) fill.run.options.listener->lines_end_in_lf(fill.input.name.data());
}

// Frames the count bytes that one read placed at address, inside chunk.
// at_eof: the read reached the end of the file.
bool scan_read(fill_context& fill, uint16_t chunk, uint8_t* address, uint16_t count, bool at_eof,
               scan_end& end) {
  const uint16_t segment = fill.area.chunks[chunk].segment;
  const uint8_t* const chunk_start = fill.area.chunk_start(chunk);
  const bool read_at_chunk_start = address == chunk_start;
  bool record_found = false;
  bool consumed = false;  // bytes consumed before a record (flagged MI slots)
  uint8_t* p = address;
  uint16_t left = count;
  end = scan_end::bytes_used;
  // Lines that end at CR LF: the end byte is looked for once in the read.
  const bool crlf_lines =
      traits(fill.settings.file_type).framing == record_framing::text_line && !fill.run.options.lf_line_ends;
  const auto* const end_byte =
      crlf_lines ? static_cast<const uint8_t*>(std::memchr(address, kEndOfFileByte, count)) : nullptr;
  for (;;) {
    const frame_result r = crlf_lines ? frame_crlf_line(p, left, end_byte)
                                      : frame_record(fill.settings, fill.run.options, p, left);
    if (r.skipped != 0) {
      p += r.skipped;
      left = static_cast<uint16_t>(left - r.skipped);
      consumed = true;
    }
    switch (r.kind) {
      case frame_kind::incomplete:
        if (at_eof) return report_dropped(fill, left);  // an incomplete last record is dropped
        if (!record_found && !consumed && read_at_chunk_start) {
          // The record is longer than a whole chunk: the facts give the limit.
          fail_on_input(fill, status::kNoCompleteRecord, 0);
          fill.status.facts.cause = failure_cause::record_too_long;
          fill.status.facts.bytes = fill.area.chunks[chunk].bytes();
          return false;
        }
        return carry_over(fill, p, left);
      case frame_kind::end_of_data:
        end = scan_end::end_marker;
        return report_end_marker(fill, r.length, left);  // an unfinished line before the end byte
      case frame_kind::invalid: return fail_on_input(fill, status::kNoCompleteRecord, 0);
      case frame_kind::record: break;
    }
    record_found = true;
    if (fill.input.records_read == UINT32_MAX) return fail_on_input(fill, status::kCountLimit, 0);
    ++fill.input.records_read;
    ++fill.input.file_records;
    if (fill.settings.marks.given(kStmtLimi) && fill.input.records_read > fill.settings.record_limit) {
      end = scan_end::limit_passed;
      return true;
    }
    // Byte addresses are 32 bits wide; without RBA the address is not used.
    if (fill.settings.uses_rba && fill.input.input_offset > UINT32_MAX)
      return fail_on_input(fill, status::kPastFourGiB, 0);
    write_descriptor(descriptor_at(fill.area, fill.pass.count()), static_cast<uint16_t>(p - chunk_start),
                     segment, r.length, fill.input.records_read,
                     static_cast<uint32_t>(fill.input.input_offset));
    fill.input.input_offset += r.length;
    fill.pass.descriptors_used = static_cast<uint16_t>(fill.pass.descriptors_used + kDescriptorSize);
    p += r.length;
    left = static_cast<uint16_t>(left - r.length);
    if (fill.pass.descriptors_used >= fill.area.descriptor_capacity) {
      end = scan_end::table_full;
      return carry_over(fill, p, left);
    }
  }
}

}  // namespace

bool fill_sort_area(const run_context& run, const run_settings& settings, const sort_area& area,
                    input_cursor& input, pass_records& pass, run_status& status) {
  pass.descriptors_used = 0;
  if (settings.file_type == kBT) return btrieve_fill(run, settings, area, input, pass, status);
  if (input.exhausted) return true;
  // A fixed length of 0 would frame records of no bytes.
  if (traits(settings.file_type).fixed_length && settings.record_length == 0)
    return fail(status, status::kReadInput);

  fill_context fill{run, settings, area, input, pass, status};
  if (!input.open) {
    input.list_position = 0;
    file_name name;
    token spelled;
    const input_name result = next_input_name(run, input.list_position, name, &spelled);
    if (result != input_name::found) return fail_input_name(run, result, spelled, status);
    if (!open_input(fill, name)) return false;
  }
  uint16_t chunk = 0;
  uint16_t offset = 0;
  for (;;) {
    const auto chunk_size = static_cast<uint16_t>(area.chunks[chunk].bytes());
    if (offset < chunk_size) {
      const auto ask = static_cast<uint16_t>(chunk_size - offset);
      uint8_t* const at = area.chunk_start(chunk) + offset;
      uint16_t got = 0;
      if (!read_input(fill, at, ask, got)) return false;
      input.file_position += got;
      offset = static_cast<uint16_t>(offset + got);
      check_first_line_end(fill, at, got);
      scan_end end;
      if (!scan_read(fill, chunk, at, got, got < ask, end)) return false;
      input.ended_with_marker = end == scan_end::end_marker;
      if (end == scan_end::limit_passed) {
        input.exhausted = true;
        return close_input(fill);
      }
      if (end == scan_end::table_full) return true;
      if (got < ask || end == scan_end::end_marker) {
        if (!check_stated_count(fill) || !close_input(fill)) return false;
        bool none = false;
        if (!open_next_input(fill, none)) return false;
        if (none) {
          input.exhausted = true;
          return true;
        }
        continue;  // the next file's data follows in the same chunk
      }
    }
    // The chunk is full (or its rest is empty behind an end marker).
    if (++chunk >= area.chunks.size()) return true;
    offset = 0;
  }
}

}  // namespace engine
