#include "engine/order/radix_order.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/order/kept_run.h"

namespace engine {

namespace {

// Buckets up to this size are finished by insertion.
constexpr size_t kInsertionBucket = 24;

inline unsigned byte_at(const head_entry& e, size_t byte) {
  return static_cast<unsigned>(e.words[byte >> 3] >> (56 - ((byte & 7) << 3))) & 0xFFu;
}

// a before b by the words from the one holding `byte` on (the bytes
// before it are equal).
inline bool less_from(const head_entry& a, const head_entry& b, size_t byte) {
  for (size_t w = byte >> 3; w < head_entry::kWords; ++w)
    if (a.words[w] != b.words[w]) return a.words[w] < b.words[w];
  return false;
}

// Stable: an entry moves only behind one that comes strictly first.
void insertion_sort(head_entry* a, size_t n, size_t byte) {
  for (size_t i = 1; i < n; ++i) {
    const head_entry x = a[i];
    size_t j = i;
    for (; j > 0 && less_from(x, a[j - 1], byte); --j) a[j] = a[j - 1];
    a[j] = x;
  }
}

}  // namespace

radix_order::radix_order(const run_settings& settings)
    : plan_(settings),
      complete_(plan_.usable() && plan_.complete(head_entry::kWords)),
      bytes_(plan_.size()) {}

bool radix_order::order(const std::vector<run_slice>& slices, uint16_t prefix, radix_scratch& scratch) const {
  std::vector<head_entry>& entries = scratch.entries;
  entries.clear();
  if (!complete_) return false;
  // Room for the part's records and an eighth more (the scratch keeps
  // about the most a part has had, not twice as many).
  size_t records = 0;
  for (const run_slice& slice : slices)
    for (const uint8_t* r = slice.begin; r < slice.end; r += record_size(r, prefix)) ++records;
  if (entries.capacity() < records) {
    entries = std::vector<head_entry>();
    entries.reserve(records + records / 8);
  }
  for (size_t s = slices.size(); s-- > 0;) {
    for (const uint8_t* r = slices[s].begin; r < slices[s].end; r += record_size(r, prefix)) {
      head_entry e;
      if (!plan_.encode(r + prefix, work_record_length(r), e.words, head_entry::kWords)) {
        entries.clear();
        return false;
      }
      e.record = r;
      entries.push_back(e);
    }
  }
  if (scratch.spare.size() < entries.size()) {
    scratch.spare = std::vector<head_entry>();
    scratch.spare.resize(entries.capacity());
  }
  sort(entries.data(), scratch.spare.data(), entries.size(), 0, true);
  return true;
}

// Sorts the n entries at x on the prefix bytes from `byte` on, the result
// in x when in_x, else in y (the room beside x): each level scatters from
// one buffer into the other, so only the small buckets at the leaves are
// copied back where needed.
void radix_order::sort(head_entry* x, head_entry* y, size_t n, size_t byte, bool in_x) const {
  for (;;) {
    if (n <= kInsertionBucket || byte >= bytes_) {
      // (Past the last byte the rest are equal: they keep their order.)
      if (byte < bytes_) insertion_sort(x, n, byte);
      if (!in_x) std::memcpy(y, x, n * sizeof(head_entry));
      return;
    }
    uint32_t count[256] = {};
    for (size_t i = 0; i < n; ++i) ++count[byte_at(x[i], byte)];
    if (count[byte_at(x[0], byte)] == n) {  // one bucket: nothing moves
      ++byte;
      continue;
    }
    size_t next[256];
    size_t at = 0;
    for (unsigned v = 0; v < 256; ++v) {
      next[v] = at;
      at += count[v];
    }
    for (size_t i = 0; i < n; ++i) y[next[byte_at(x[i], byte)]++] = x[i];
    // The buckets now lie in y, bucket v ending at next[v].
    for (unsigned v = 0; v < 256; ++v)
      if (count[v] > 0) {
        const size_t from = next[v] - count[v];
        sort(y + from, x + from, count[v], byte + 1, !in_x);
      }
    return;
  }
}

bool sorts_parts_by_heads(const radix_order& heads, size_t runs) { return heads.complete() && runs > 1; }

}  // namespace engine
