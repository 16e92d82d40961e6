// The in-memory sort of one pass: reorders the descriptor table so that the
// records it points at follow each other in key order. Records never move.
//
// Algorithm. N = descriptors_used / 16 entries, numbered 0..N-1.
//
// 1. Quicksort phase, only when N > 5. A range low..high is partitioned
//    around the entry at p = (low + high) / 2, which moves while the range
//    is scanned: from the right, j walks down while the pivot is not
//    `after` entry j (and p < j); if it stops short of p, pivot and entry j
//    are exchanged and p = j. Then from the left, i walks up while the pivot
//    is not `before` entry i (and p > i); if it stops short of p, they are
//    exchanged and p = i. Scans alternate until i and j meet at p. The pivot
//    is always the first record of a comparison. Afterwards no entry in
//    low..p-1 comes after the pivot and none in p+1..high comes before it.
//    Parts of 5 entries or fewer are left alone. When both parts are larger,
//    the bigger one is pushed on a stack of deferred ranges and the smaller
//    one (the left one when equal) is partitioned next; with one large part
//    that part is next; with none, a range is popped, and the sentinel
//    0xFFFF ends the phase. Working on the smaller part first keeps the
//    stack at most log2(4,095) < 12 ranges deep.
// 2. Insertion pass over the whole table, always: for k = 0..N-2, entry k+1
//    sinks by adjacent exchanges while the entry before it is `after` it.
//    After the quicksort phase every entry is at most a few places from its
//    final slot, so this pass is cheap.
//
// Where the normalised key prefixes (key_prefix.h) of the pass's records
// hold every key, the same algorithm runs on an array of those prefixes,
// each with the slot it came from, which gives every comparison's answer
// without reaching into the records; the descriptors then take their
// places from the slots, as the exchanges would have left them.
//
// Entries are exchanged only on a strict `before` or `after`; equal records
// never change places directly, but an equal record may pass another one
// when it is exchanged with a pivot, so the sort is not stable. Callers see
// that order (equal keys), so no other sort may stand in for this one.
//
// Where a key is more than bytes to compare (any type but C), the
// comparisons go through each record's normalised key prefix
// (key_prefix.h), made once per entry before the sort and moved with it:
// where two prefixes differ they give compare_records' answer, and where
// they do not (or a record has none) compare_records itself answers, so
// the sort makes the same exchanges as without them.
//
// An exchange moves the first 6 bytes of the two descriptors (address and
// length); 10 with uses_rrn (also record_rrn); 14 with uses_rba (also
// record_rba). Bytes 14 and 15 never move; without uses_rrn / uses_rba the
// record numbers stay with their slots.
#include "engine/order/sort_pass.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/descriptor.h"
#include "engine/records/compare.h"
#include "engine/records/key_prefix.h"

namespace engine {

namespace {

constexpr uint16_t kSentinel = 0xFFFF;
constexpr uint16_t kCutOff = 5;
// 4,095 entries at most: the smaller-part-first rule needs fewer than 12
// deferred ranges; the sentinel takes one more slot.
constexpr int kStackSize = 16;

constexpr size_t kHeadWords = 3;

// A record as compare_records takes it, with its key prefix when it has
// one.
struct record_ref {
  const uint8_t* address;
  uint16_t length;
  bool has_head = false;
  uint64_t head[kHeadWords] = {};
};

// The key prefixes of the pass's entries, by slot; they move with the
// descriptors. Kept per thread, so that a pass allocates nothing once the
// thread has sorted one.
struct pass_heads {
  std::vector<uint64_t> words;  // kHeadWords per slot
  std::vector<uint8_t> valid;   // the slot's record has a prefix
};

// The descriptor table of the pass; Width is the exchange width in bytes.
template <size_t Width>
struct table_view {
  const run_settings& settings;
  const key_plan& plan;
  uint8_t* base;             // first descriptor
  const uint8_t* area_base;  // host address of the paragraph of area_segment
  uint16_t area_segment;     // the lowest segment a descriptor names
  pass_heads* heads;         // null: no key prefixes
  bool complete_heads;       // equal prefixes are equal records

  uint8_t* at(uint16_t i) const { return base + static_cast<size_t>(i) * kDescriptorSize; }

  // The record of entry i: what d_record gives, with the area's base kept
  // at hand across the comparisons.
  record_ref record(uint16_t i) const {
    const uint8_t* d = at(i);
    const size_t paragraph = static_cast<size_t>(static_cast<uint16_t>(d_segment(d) - area_segment));
    record_ref r{area_base + (paragraph << 4) + d_offset(d), d_length(d)};
    if (heads && heads->valid[i]) {
      r.has_head = true;
      std::memcpy(r.head, &heads->words[size_t{i} * kHeadWords], sizeof r.head);
    }
    return r;
  }

  // compare_records of x and y; the prefixes decide where they differ.
  record_order order(const record_ref& x, const record_ref& y) const {
    if (x.has_head && y.has_head) {
      const int r = compare_prefix_words(x.head, y.head, kHeadWords);
      if (r != 0) return r < 0 ? record_order::before : record_order::after;
      if (complete_heads) return record_order::equal;
    }
    return compare_prepared(settings, plan, x.address, x.length, y.address, y.length);
  }

  record_order compare(const record_ref& a, uint16_t b) const { return order(a, record(b)); }

  void exchange(uint16_t a, uint16_t b) const {
    uint8_t saved[Width];
    std::memcpy(saved, at(a), Width);
    std::memcpy(at(a), at(b), Width);
    std::memcpy(at(b), saved, Width);
    if (heads) {
      std::swap(heads->valid[a], heads->valid[b]);
      std::swap_ranges(&heads->words[size_t{a} * kHeadWords],
                       &heads->words[size_t{a} * kHeadWords] + kHeadWords,
                       &heads->words[size_t{b} * kHeadWords]);
    }
  }
};

// Partitions low..high around its middle entry; returns the pivot's final
// slot. The pivot's record stays the same while it moves, so it is looked
// up once.
template <typename Table>
uint16_t partition(const Table& t, uint16_t low, uint16_t high) {
  uint16_t p = static_cast<uint16_t>((static_cast<uint32_t>(low) + high) / 2);
  const auto pivot = t.record(p);
  uint16_t i = low;
  uint16_t j = high;
  while (i < j) {
    while (p < j && t.compare(pivot, j) != record_order::after) --j;
    if (p < j) {
      t.exchange(p, j);
      p = j;
    }
    while (p > i && t.compare(pivot, i) != record_order::before) ++i;
    if (p > i) {
      t.exchange(p, i);
      p = i;
    }
  }
  return p;
}

template <typename Table>
void quicksort_phase(const Table& t, uint16_t n) {
  uint16_t stack_low[kStackSize];
  uint16_t stack_high[kStackSize];
  int top = 0;
  stack_low[top] = kSentinel;
  stack_high[top] = kSentinel;
  ++top;

  uint16_t low = 0;
  uint16_t high = static_cast<uint16_t>(n - 1);
  for (;;) {
    const uint16_t p = partition(t, low, high);
    const uint16_t left = static_cast<uint16_t>(p - low);
    const uint16_t right = static_cast<uint16_t>(high - p);
    if (left > kCutOff && right > kCutOff) {
      if (left > right) {
        stack_low[top] = low;
        stack_high[top] = static_cast<uint16_t>(p - 1);
        low = static_cast<uint16_t>(p + 1);
      } else {
        stack_low[top] = static_cast<uint16_t>(p + 1);
        stack_high[top] = high;
        high = static_cast<uint16_t>(p - 1);
      }
      ++top;
    } else if (right > kCutOff) {
      low = static_cast<uint16_t>(p + 1);
    } else if (left > kCutOff) {
      high = static_cast<uint16_t>(p - 1);
    } else {
      --top;
      if (stack_low[top] == kSentinel) return;
      low = stack_low[top];
      high = stack_high[top];
    }
  }
}

// Entry k+1 sinks while the entry before it comes after it; the sinking
// record is the same one all the way down.
template <typename Table>
void insertion_pass(const Table& t, uint16_t n) {
  for (int k = 0; k + 1 < n; ++k) {
    const auto sinking = t.record(static_cast<uint16_t>(k + 1));
    for (int m = k; m >= 0; --m) {
      const auto a = static_cast<uint16_t>(m);
      if (t.order(t.record(a), sinking) != record_order::after) break;
      t.exchange(a, static_cast<uint16_t>(m + 1));
    }
  }
}

// Fills the prefix of every entry of the view.
template <size_t Width>
void fill_heads(const table_view<Width>& t, const key_prefix_plan& prefixes, uint16_t n) {
  assert(t.heads->words.size() >= size_t{n} * kHeadWords && t.heads->valid.size() >= n);
  for (uint16_t i = 0; i < n; ++i) {
    const uint8_t* d = t.at(i);
    const size_t paragraph = static_cast<size_t>(static_cast<uint16_t>(d_segment(d) - t.area_segment));
    const uint8_t* record = t.area_base + (paragraph << 4) + d_offset(d);
    t.heads->valid[i] =
        prefixes.encode(record, d_length(d), &t.heads->words[size_t{i} * kHeadWords], kHeadWords);
  }
}

// The same sort played on the entries' complete key prefixes, one
// behind the other with the slot each came from, instead of on the
// descriptors and the records they point at: where the prefixes hold
// every key they give every comparison's answer (equal prefixes, equal
// records), so the sort makes the very same exchanges; the descriptors
// then take their places from the slots. False, with the table as it
// was, when a record holds no prefix.
struct head_entry {
  uint64_t words[kHeadWords];
  uint16_t slot;
};

struct head_table {
  head_entry* entries;

  head_entry record(uint16_t i) const { return entries[i]; }
  record_order order(const head_entry& x, const head_entry& y) const {
    for (size_t w = 0; w < kHeadWords; ++w)
      if (x.words[w] != y.words[w])
        return x.words[w] < y.words[w] ? record_order::before : record_order::after;
    return record_order::equal;
  }
  record_order compare(const head_entry& a, uint16_t b) const { return order(a, entries[b]); }
  void exchange(uint16_t a, uint16_t b) const { std::swap(entries[a], entries[b]); }
};

template <size_t Width>
bool sort_by_complete_heads(const table_view<Width>& t, const key_prefix_plan& prefixes, uint16_t n) {
  thread_local std::vector<head_entry> entries;
  thread_local std::vector<uint8_t> moved;
  try {
    entries.resize(n);
    moved.resize(size_t{n} * Width);
  } catch (const std::bad_alloc&) {
    return false;  // sorted in place instead
  }
  for (uint16_t i = 0; i < n; ++i) {
    const uint8_t* d = t.at(i);
    const size_t paragraph = static_cast<size_t>(static_cast<uint16_t>(d_segment(d) - t.area_segment));
    const uint8_t* record = t.area_base + (paragraph << 4) + d_offset(d);
    if (!prefixes.encode(record, d_length(d), entries[i].words, kHeadWords)) return false;
    entries[i].slot = i;
  }
  const head_table h{entries.data()};
  if (n > kCutOff) quicksort_phase(h, n);
  insertion_pass(h, n);
  for (uint16_t i = 0; i < n; ++i) std::memcpy(&moved[size_t{i} * Width], t.at(entries[i].slot), Width);
  for (uint16_t i = 0; i < n; ++i) std::memcpy(t.at(i), &moved[size_t{i} * Width], Width);
  return true;
}

template <size_t Width>
void sort_table(const run_settings& settings, const pass_view& pass) {
  const key_plan plan(settings);
  const key_prefix_plan prefixes(settings);
  if (pass.count > 1 && prefixes.usable() && prefixes.complete(kHeadWords) &&
      sort_by_complete_heads(table_view<Width>{settings, plan, pass.descriptors, pass.records,
                                               pass.first_segment, nullptr, false},
                             prefixes, pass.count))
    return;
  thread_local pass_heads heads;
  // Keys that compare_prepared takes by their bytes alone (C) gain nothing
  // from prefixes: those only pay where some key needs decoding.
  bool decoding = false;
  for (uint16_t k = 0; k < plan.count; ++k) decoding = decoding || !plan.keys[k].bytes_only;
  bool with_heads = prefixes.usable() && decoding && pass.count > 1;
  if (with_heads) {
    try {
      heads.words.resize(size_t{pass.count} * kHeadWords);
      heads.valid.resize(pass.count);
    } catch (const std::bad_alloc&) {
      with_heads = false;  // the plain comparison gives the same order
    }
  }
  const table_view<Width> t{settings,
                            plan,
                            pass.descriptors,
                            pass.records,
                            pass.first_segment,
                            with_heads ? &heads : nullptr,
                            prefixes.complete(kHeadWords)};
  if (with_heads) fill_heads(t, prefixes, pass.count);
  if (pass.count > kCutOff) quicksort_phase(t, pass.count);
  insertion_pass(t, pass.count);
}

}  // namespace

void sort_descriptors(const run_settings& settings, const pass_view& pass) {
  if (pass.count == 0) return;
  if (settings.uses_rba) sort_table<14>(settings, pass);
  else if (settings.uses_rrn) sort_table<10>(settings, pass);
  else sort_table<6>(settings, pass);
}

void sort_pass(const run_settings& settings, const sort_area& area, const pass_records& pass) {
  sort_descriptors(settings, pass_view{descriptor_at(area, 0), pass.count(), area.base, area.area_segment});
}

}  // namespace engine
