// The merge of the sorted strings on the work files.
//
// Strings. Every pass of a run too large for memory is written, sorted, to
// a work file of its own (string k has the k-th suffix of
// kStringSuffixes). A work file is a plain sequence of work-file
// records: length n (16 bits), record_rrn, record_rba (32 bits each), then
// the n bytes of the record as read.
//
// Merge (merge_work_files). records_written starts again from 0. Every work
// file 1..work.count is opened for reading (229); the destination is
// created (210): the X work file for an intermediate merge, written as
// work-file records, or, for the final merge, the caller's output file,
// after the diskette pause with PAUS and followed by the kept header with
// keep_header. Records then go, smallest first, from the string blocks
// straight into the output buffer through the destination's put (a record that
// does not fit even into the empty buffer: 315), the buffer is flushed, the
// final merge writes trailer and record count, and the destination (231)
// and then every work file in string order are closed (311) and deleted
// (312). An intermediate merge renames X to string 1 (310) and leaves
// work.count = 1.
//
// Blocks. The record chunks, which lie one after another, are shared out
// evenly: each string gets (chunk paragraphs / strings) paragraphs, at most
// 4,095, as its block buffer of S bytes, the buffers following each other
// from the start of the first chunk. A block read fetches up to S bytes at
// the string's read position (313 on error); 0 bytes leave the string
// exhausted; a first record that does not fit into S with its prefix gives
// 246, and so does a block size of 0 (too little memory for the number of
// strings: every read would bring nothing and the records would be lost).
// A read that brings fewer than S bytes is confirmed as the end of the file
// by a one-byte read behind it; that block is the last one. Advancing in a
// last block moves to the next record or exhausts the string. In a full
// block the next record is taken in place when it fits with two bytes to
// spare; otherwise the read position moves back to that record's start and
// a new block is read, so that every block begins with a whole record. A
// short block that is not the file's last gives 314 when the merge
// advances in it. A record that would run past the bytes
// actually read (a truncated work file) gives 313 (last block) or 314.
//
// Selection. The linear rule is: the lowest-numbered string with a record
// is the candidate, and every later string with a record takes its place
// unless compare_records(candidate, later) answers `before`; so among
// equal records the highest-numbered string wins. Where the run's
// comparison is not a strict weak order (weak_order.h) the merge applies
// exactly this rule, a scan over at most 30 strings per record. A tournament over the
// strings makes the same choice when every match is between the winners of
// two adjacent ranges of strings, the lower-numbered one as the first
// record, and the higher-numbered one wins unless the lower one comes
// `before` it: by induction the winner of a range is its highest-numbered
// least record, whatever the shape of the tree. The induction needs a
// transitive comparison, so the tree serves only the runs whose
// comparison is a weak order. The tree keeps the loser
// of every match (a loser tree); after the winning string moves to its
// next record only the matches on its path are replayed, against the
// stored losers. An exhausted string loses every match.
//
// The shape only decides how many comparisons a record costs. Each range
// is split where the work-file sizes on both sides are closest to equal,
// so that a large string sits near the root: after an intermediate merge
// string 1 holds most records, and its records then cost one or two
// comparisons instead of log2(k). Strings of equal size give a balanced
// tree, about log2(k) comparisons per record instead of the k - 1 of the
// linear rule. The sizes come from a seek to the end of each work file;
// when one fails the string counts as small (only the shape changes).
//
// The merge record reference is a 16-byte descriptor built on the stack
// whose segment:offset points at the record's bytes in the block buffer;
// bytes 4..13 are the work-file record's prefix.
//
// On failure the work files and the destination that are still open are
// closed (without deleting anything) as the merge returns; the status is
// the first failure's.
#include "engine/order/cascade_merge.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/descriptor.h"
#include "engine/core/status_codes.h"
#include "engine/order/merge_order.h"
#include "engine/records/compare.h"
#include "engine/records/weak_order.h"
#include "platform/file_handle.h"

namespace engine {

namespace {

constexpr uint8_t kNoString = 0xFF;
constexpr uint8_t kNoNode = 0xFF;
constexpr uint16_t kTreeNodes = 2 * kMaxWorkFiles - 1;  // leaves 0..k-1 are the strings

// The merge state of one string (work file).
struct merge_string {
  dos::file_handle file;
  uint32_t read_position = 0;
  uint8_t* buffer = nullptr;
  uint16_t bytes_in_block = 0;
  uint16_t current = 0;
  bool exhausted = false;
  bool last_block = false;
};

struct merge_context {
  merge_context(const run_context& run_in, const run_settings& settings_in, const sort_area& area_in,
                run_status& status_in)
      : run(run_in),
        settings(settings_in),
        area(area_in),
        status(status_in),
        plan(settings_in),
        linear(!comparison_is_weak_order(settings_in)) {}

  const run_context& run;
  const run_settings& settings;
  const sort_area& area;
  run_status& status;
  uint16_t strings = 0;  // work.count
  bool final_merge = false;
  uint32_t to_merge = 0;                // records on the work files, for the progress reports
  uint16_t block_size = 0;              // S in bytes
  uint16_t block_paragraphs = 0;        // S / 16
  uint8_t nodes = 0;                    // tree nodes in use; inner nodes from `strings` on
  uint8_t winner = kNoString;           // string of the next record, or kNoString
  uint8_t parent[kTreeNodes] = {};      // parent of each node; kNoNode for the root
  uint8_t loser[kTreeNodes] = {};       // loser of the match at each inner node
  uint32_t weight[kMaxWorkFiles] = {};  // work-file size of each string
  key_plan plan;                        // the key table, prepared for the matches
  bool linear;                          // the linear rule instead of the tree
  merge_string string[kMaxWorkFiles];
};

// fail() for a step on the work file of string s, with the system's
// reason when it gave one.
bool fail_on_string(merge_context& merge, const merge_string& s, uint16_t code, int system_error) {
  const auto k = static_cast<uint16_t>(&s - merge.string);
  return fail_on_file(merge.status, code, name_string(merge.settings, k).data(), system_error);
}

inline uint16_t length_at(const merge_string& s, uint32_t offset) { return load_le16(s.buffer + offset); }

// Reads the next block of string s at its read position.
bool read_block(merge_context& merge, merge_string& s) {
  dos::services& dos = merge.run.dos;
  s.current = 0;
  uint16_t got = 0;
  if (!dos.read_at(s.file.get(), s.read_position, s.buffer, merge.block_size, got) || got > merge.block_size)
    return fail_on_string(merge, s, status::kReadWorkBlock, dos.last_error());
  s.read_position += got;
  s.bytes_in_block = got;
  s.last_block = false;
  if (got == 0) {
    s.exhausted = true;
    return true;
  }
  if (got >= 2 && kWorkRecordPrefix + static_cast<uint32_t>(length_at(s, 0)) > merge.block_size)
    return fail_on_string(merge, s, status::kRecordExceedsBlock, 0);
  if (got < merge.block_size) {
    uint8_t probe = 0;
    uint16_t behind = 0;
    if (!dos.read_at(s.file.get(), s.read_position, &probe, 1, behind))
      return fail_on_string(merge, s, status::kReadWorkBlock, dos.last_error());
    s.last_block = behind == 0;
  }
  if (got < kWorkRecordPrefix || kWorkRecordPrefix + static_cast<uint32_t>(length_at(s, 0)) > got)
    return fail_on_string(merge, s, s.last_block ? status::kReadWorkBlock : status::kShortWorkBlock, 0);
  return true;
}

// Moves string s past its current record.
bool advance(merge_context& merge, merge_string& s) {
  const uint32_t a = s.current + kWorkRecordPrefix + static_cast<uint32_t>(length_at(s, s.current));
  if (s.last_block) {
    if (a >= s.bytes_in_block) {
      s.exhausted = true;
      return true;
    }
    if (a + kWorkRecordPrefix > s.bytes_in_block ||
        a + kWorkRecordPrefix + length_at(s, a) > s.bytes_in_block)
      return fail_on_string(merge, s, status::kReadWorkBlock, 0);
    s.current = static_cast<uint16_t>(a);
    return true;
  }
  if (s.bytes_in_block < merge.block_size) return fail_on_string(merge, s, status::kShortWorkBlock, 0);
  if (a + 2 <= merge.block_size && a + kWorkRecordPrefix + length_at(s, a) + 2 <= merge.block_size) {
    s.current = static_cast<uint16_t>(a);
    return true;
  }
  s.read_position -= merge.block_size - a;
  return read_block(merge, s);
}

// A string's current record as compare_records takes it; null when the
// string has none.
struct current_record {
  const uint8_t* address = nullptr;
  uint16_t length = 0;
};

inline current_record record_of(const merge_context& merge, uint8_t k) {
  if (k == kNoString) return {};
  const merge_string& s = merge.string[k];
  if (s.exhausted) return {};
  return {s.buffer + s.current + kWorkRecordPrefix, length_at(s, s.current)};
}

// True when string a, holding record x, wins its match against string b,
// holding record y (a and b come from adjacent ranges of the tree).
// The records are compared lower-numbered string first, as the linear
// rule does; the merge order (merge_order.h) decides from there.
inline bool wins(const merge_context& merge, uint8_t a, const current_record& x, uint8_t b,
                 const current_record& y) {
  if (x.address == nullptr) return false;
  if (y.address == nullptr) return true;
  if (a < b)
    return merges_first(
        compare_prepared(merge.settings, merge.plan, x.address, x.length, y.address, y.length), a, b);
  return merges_first(
      reversed(compare_prepared(merge.settings, merge.plan, y.address, y.length, x.address, x.length)), a, b);
}

// Builds the subtree over strings lo..hi and plays its matches; returns
// its node and, in winner, the string that wins it.
uint8_t build_range(merge_context& merge, uint8_t lo, uint8_t hi, uint8_t& winner) {
  if (lo == hi) {
    winner = lo;
    return lo;
  }
  uint64_t total = 0;
  for (uint8_t k = lo; k <= hi; ++k) total += merge.weight[k];
  // Split behind the string where the lower part's weight comes closest to
  // half of the whole.
  uint8_t split = lo;
  uint64_t below = merge.weight[lo];
  uint64_t best = below * 2 > total ? below * 2 - total : total - below * 2;
  uint64_t running = below;
  for (uint8_t k = static_cast<uint8_t>(lo + 1); k < hi; ++k) {
    running += merge.weight[k];
    const uint64_t gap = running * 2 > total ? running * 2 - total : total - running * 2;
    if (gap < best) {
      best = gap;
      split = k;
    }
  }
  uint8_t a = kNoString;
  uint8_t b = kNoString;
  const uint8_t left = build_range(merge, lo, split, a);
  const uint8_t right = build_range(merge, static_cast<uint8_t>(split + 1), hi, b);
  const uint8_t node = merge.nodes++;
  merge.parent[left] = node;
  merge.parent[right] = node;
  merge.parent[node] = kNoNode;
  const bool a_wins = wins(merge, a, record_of(merge, a), b, record_of(merge, b));
  winner = a_wins ? a : b;
  merge.loser[node] = a_wins ? b : a;
  return node;
}

void build_tree(merge_context& merge) {
  merge.nodes = static_cast<uint8_t>(merge.strings);
  merge.winner = kNoString;
  if (merge.strings == 0) return;
  merge.parent[0] = kNoNode;
  build_range(merge, 0, static_cast<uint8_t>(merge.strings - 1), merge.winner);
}

// Replays the matches on the path of string k after its record changed.
void replay(merge_context& merge, uint8_t k) {
  uint8_t candidate = k;
  current_record x = record_of(merge, candidate);
  for (uint8_t node = merge.parent[k]; node != kNoNode; node = merge.parent[node]) {
    const uint8_t other = merge.loser[node];
    const current_record y = record_of(merge, other);
    if (!wins(merge, candidate, x, other, y)) {
      merge.loser[node] = candidate;
      candidate = other;
      x = y;
    }
  }
  merge.winner = candidate;
}

// The linear rule over all strings: the winner is the last string whose
// record the running candidate does not come `before`.
void select_linearly(merge_context& merge) {
  uint8_t candidate = kNoString;
  current_record x;
  for (uint16_t k = 0; k < merge.strings; ++k) {
    const auto s = static_cast<uint8_t>(k);
    const current_record y = record_of(merge, s);
    if (y.address == nullptr) continue;
    if (candidate == kNoString || compare_prepared(merge.settings, merge.plan, x.address, x.length, y.address,
                                                   y.length) != record_order::before) {
      candidate = s;
      x = y;
    }
  }
  merge.winner = candidate;
}

bool open_strings(merge_context& merge, work_file_set& work) {
  uint8_t* base = merge.area.chunk_start(0);
  for (uint16_t k = 0; k < merge.strings; ++k) {
    merge_string& s = merge.string[k];
    s.buffer = base + static_cast<size_t>(k) * merge.block_size;
    // Read through the handle it was written with, never reopened by name.
    s.file = std::move(work.strings[k]);
    if (!s.file.is_open())
      return fail_on_file(merge.status, status::kOpenWorkFile, name_string(merge.settings, k).data(), EBADF);
    uint32_t size = 0;
    const bool sized = merge.run.dos.seek(s.file.get(), dos::seek_from::end, 0, size);
    merge.weight[k] = sized && size < UINT32_MAX ? size + 1 : 1;
  }
  return true;
}

bool create_destination(const merge_context& merge, merge_kind kind, destination& out) {
  if (kind == merge_kind::intermediate)
    return out.create(name_work_file(merge.settings, kIntermediateSuffix).data(),
                      destination_kind::work_file);
  return out.create(output_file_name(merge.run.request).data(), destination_kind::output_file);
}

// Progress: the listener hears of the merge at its start, every
// kMergeProgressRecords records and at its end.
void report_merge(const merge_context& merge, const destination& out) {
  run_listener* listener = merge.run.options.listener;
  if (!listener) return;
  run_progress at;
  at.at = run_progress::stage::merging;
  at.final_merge = merge.final_merge;
  at.merged = out.records_written();
  at.to_merge = merge.to_merge;
  listener->progress(at);
}

// Steps from the first block reads to the flushed output buffer.
bool merge_records(merge_context& merge, destination& out) {
  report_merge(merge, out);
  uint16_t active = 0;
  for (uint16_t k = 0; k < merge.strings; ++k) {
    if (!read_block(merge, merge.string[k])) return false;
    if (!merge.string[k].exhausted) ++active;
  }
  if (merge.linear) select_linearly(merge);
  else build_tree(merge);
  while (active > 0) {
    const uint8_t k = merge.winner;
    if (k == kNoString || merge.string[k].exhausted) return fail(merge.status, status::kMergeNoRecord);
    merge_string& s = merge.string[k];
    // Bytes 4..13 of a descriptor are the work-file record's prefix.
    uint8_t reference[kDescriptorSize] = {};
    store_le16(reference + desc::offset, static_cast<uint16_t>(s.current + kWorkRecordPrefix));
    store_le16(reference + desc::segment,
               static_cast<uint16_t>(merge.area.chunks[0].segment + k * merge.block_paragraphs));
    std::memcpy(reference + desc::length, s.buffer + s.current, kWorkRecordPrefix);
    reference[desc::selected] = 1;
    if (!out.put(reference, status::kMergedRecordExceedsBuffer)) return false;
    if (out.records_written() % kMergeProgressRecords == 0) report_merge(merge, out);  // progress
    if (!advance(merge, s)) return false;
    if (s.exhausted) --active;
    if (merge.linear) select_linearly(merge);
    else replay(merge, k);
  }
  if (!out.flush()) return false;
  report_merge(merge, out);
  return true;
}

// Finishes the destination, then closes and deletes the work files.
bool finish_merge(merge_context& merge, merge_kind kind, work_file_set& work, destination& out,
                  bool input_ended_with_marker) {
  if (kind == merge_kind::final && !out.finish(input_ended_with_marker)) return false;
  if (!out.close(status::kCloseMergeDestination)) return false;
  dos::services& dos = merge.run.dos;
  for (uint16_t k = 0; k < merge.strings; ++k) {
    if (!merge.string[k].file.close())
      return fail_on_string(merge, merge.string[k], status::kCloseWorkFile, dos.last_error());
    if (!dos.remove(name_string(merge.settings, k).data()))
      return fail_on_string(merge, merge.string[k], status::kDeleteWorkFile, dos.last_error());
  }
  if (kind == merge_kind::intermediate) {
    const file_name merged = name_work_file(merge.settings, kIntermediateSuffix);
    if (!dos.rename(merged.data(), name_string(merge.settings, 0).data()))
      return fail_on_file(merge.status, status::kRenameMerge, merged.data(), dos.last_error());
    work.count = 1;
    work.strings[0] = out.take_work_file();  // the merged string, still open
  }
  return true;
}

}  // namespace

uint32_t cascade_block_size(const sort_area& area, uint32_t strings) {
  assert(strings > 0 && strings <= kMaxWorkFiles);
  const uint32_t share = area.chunk_bytes() / kParagraphBytes / strings;
  return std::min<uint32_t>(share, kMaxPartParagraphs) * kParagraphBytes;
}

bool merge_work_files(const schedule_parts& parts, merge_kind kind) {
  const sort_area& area = parts.area;
  work_file_set& work = parts.work;
  destination& out = parts.out;
  run_status& status = parts.status;
  merge_context merge(parts.run, parts.settings, area, status);
  merge.to_merge = out.records_written();  // every record written so far lies on the work files
  merge.final_merge = kind == merge_kind::final;
  out.restart_count();
  merge.strings = work.count;
  if (merge.strings > kMaxWorkFiles)
    return fail(status, status::kOpenWorkFile);  // never more than 30 strings
  if (merge.strings > 0) {
    const uint32_t block = cascade_block_size(area, merge.strings);
    if (block == 0) return fail(status, status::kRecordExceedsBlock);
    merge.block_paragraphs = static_cast<uint16_t>(block / kParagraphBytes);
    merge.block_size = static_cast<uint16_t>(block);
  }
  if (open_strings(merge, work) && create_destination(merge, kind, out) && merge_records(merge, out) &&
      finish_merge(merge, kind, work, out, parts.input.ended_with_marker))
    return true;
  // A failure of the destination comes first when it stopped the merge;
  // every other failure is in the status already.
  take_failure(status, out.failure());
  out.reset();  // the work files close as the merge state goes
  return false;
}

}  // namespace engine
