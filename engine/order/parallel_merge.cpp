#include "engine/order/parallel_merge.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace engine {

namespace {

// A record of run `run` at rank `rank` (its index in the run).
struct position {
  uint32_t run = 0;
  uint32_t rank = 0;
  const uint8_t* record = nullptr;
};

class cutter {
 public:
  cutter(const run_settings& settings, const key_plan& plan, const std::vector<const kept_run*>& runs)
      : settings_(settings), plan_(plan), runs_(runs) {}

  record_order compare(const uint8_t* x, const uint8_t* y) const {
    return compare_prepared(settings_, plan_, x + kWorkRecordPrefix, work_record_length(x),
                            y + kWorkRecordPrefix, work_record_length(y));
  }

  // The merge order on positions.
  bool first(const position& a, const position& b) const {
    const record_order r = compare(a.record, b.record);
    if (r != record_order::equal) return r == record_order::before;
    if (a.run != b.run) return a.run > b.run;
    return a.rank < b.rank;
  }

  // The record of `run` at `rank` (rank = records: the run's end).
  const uint8_t* at(uint32_t run, uint32_t rank) const {
    const kept_run& r = *runs_[run];
    if (rank >= r.records) return r.end();
    const uint8_t* p = r.begin() + r.marks[rank / kept_run::kMarkEvery];
    for (uint32_t k = rank % kept_run::kMarkEvery; k > 0; --k) p += work_record_size(p);
    return p;
  }

  // True when record x of run s comes before the cut point c.
  bool before_cut(uint32_t s, const uint8_t* x, const position& c) const {
    const record_order r = compare(x, c.record);
    if (r != record_order::equal) return r == record_order::before;
    return s > c.run;
  }

  // How many records of run s come before the cut point.
  uint32_t rank_of_cut(uint32_t s, const position& c) const {
    if (s == c.run) return c.rank;
    const kept_run& r = *runs_[s];
    // The first mark whose record does not come before the cut ...
    uint32_t lo = 0;
    auto hi = static_cast<uint32_t>(r.marks.size());
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      if (before_cut(s, r.begin() + r.marks[mid], c)) lo = mid + 1;
      else hi = mid;
    }
    if (lo == 0) return 0;
    // ... then walk from the mark before it.
    uint32_t rank = (lo - 1) * kept_run::kMarkEvery;
    const uint8_t* p = r.begin() + r.marks[lo - 1];
    while (rank < r.records && before_cut(s, p, c)) {
      p += work_record_size(p);
      ++rank;
    }
    return rank;
  }

 private:
  const run_settings& settings_;
  const key_plan& plan_;
  const std::vector<const kept_run*>& runs_;
};

// One part's merge result, filled on the pool: its records one behind the
// other in the work-file form, so that the caller's thread reads them in
// order instead of chasing them through the kept runs.
struct part_result {
  std::vector<uint8_t> bytes;
  bool done = false;
  bool out_of_memory = false;  // the part is handed on empty; the merge stops there
};

constexpr uint64_t kLeastPerPart = 4096;
constexpr uint64_t kPartBytes = uint64_t{8} << 20;      // a part's copy, at most about
constexpr uint64_t kWindowBytes = uint64_t{256} << 20;  // the copies waiting, at most about

// How many parts: at least four a thread keep the threads busy to the
// end; every cut between two parts costs a search in every run. Parts are
// small enough that one per thread fits kPartCopiesOverdraft, so that the
// threads stay busy when the runs fill the budget.
uint64_t part_count(const std::vector<const kept_run*>& runs, unsigned threads) {
  uint64_t total = 0;
  uint64_t total_bytes = 0;
  for (const kept_run* r : runs) {
    total += r->records;
    total_bytes += r->size;
  }
  uint64_t parts = threads == 0 ? 1 : std::max<uint64_t>(uint64_t{threads} * 4, total_bytes / kPartBytes);
  if (threads > 0) parts = std::max<uint64_t>(parts, total_bytes * (threads + 1) / kPartCopiesOverdraft);
  return std::max<uint64_t>(1, std::min<uint64_t>(parts, total / kLeastPerPart));
}

// The cut points between the parts: from a sample of about 64 records per
// part, in merge order.
std::vector<position> cut_points(const cutter& cut, const std::vector<const kept_run*>& runs,
                                 uint64_t parts) {
  std::vector<position> cuts;
  if (parts <= 1) return cuts;
  uint64_t marks = 0;
  for (const kept_run* r : runs) marks += r->marks.size();
  const uint64_t step = std::max<uint64_t>(1, marks / (parts * 64));
  std::vector<position> sample;
  uint64_t n = 0;
  for (uint32_t s = 0; s < runs.size(); ++s)
    for (uint32_t m = 0; m < runs[s]->marks.size(); ++m, ++n)
      if (n % step == 0)
        sample.push_back({s, m * kept_run::kMarkEvery, runs[s]->begin() + runs[s]->marks[m]});
  std::sort(sample.begin(), sample.end(),
            [&](const position& a, const position& b) { return cut.first(a, b); });
  for (uint64_t p = 1; p < parts; ++p) cuts.push_back(sample[sample.size() * p / parts]);
  return cuts;
}

// bounds[c][s]: the rank in run s at which cut c falls, found on the pool.
std::vector<std::vector<uint32_t>> cut_bounds(const cutter& cut, const std::vector<position>& cuts,
                                              const std::vector<const kept_run*>& runs, worker_pool& pool) {
  std::vector<std::vector<uint32_t>> bounds(cuts.size(), std::vector<uint32_t>(runs.size()));
  for (size_t c = 0; c < cuts.size(); ++c)
    pool.submit([&cut, &cuts, &bounds, &runs, c] {
      for (uint32_t s = 0; s < runs.size(); ++s) bounds[c][s] = cut.rank_of_cut(s, cuts[c]);
    });
  pool.wait();
  return bounds;
}

// The records of part p of count in run s: from where cut p - 1 falls to
// where cut p falls.
struct part_range {
  uint32_t from = 0;
  uint32_t to = 0;
};
part_range range_of(const std::vector<const kept_run*>& runs,
                    const std::vector<std::vector<uint32_t>>& bounds, size_t p, size_t count, uint32_t s) {
  const uint32_t from = p == 0 ? 0 : bounds[p - 1][s];
  const uint32_t to = p + 1 == count ? runs[s]->records : std::max(from, bounds[p][s]);
  return {from, to};
}

// The bytes of part p of count.
uint64_t part_size(const cutter& cut, const std::vector<const kept_run*>& runs,
                   const std::vector<std::vector<uint32_t>>& bounds, size_t p, size_t count) {
  uint64_t bytes = 0;
  for (uint32_t s = 0; s < runs.size(); ++s) {
    const part_range range = range_of(runs, bounds, p, count, s);
    bytes += static_cast<uint64_t>(cut.at(s, range.to) - cut.at(s, range.from));
  }
  return bytes;
}

// Merges part p of count into a list of records; empty and out_of_memory
// when it could not get its memory.
part_result merge_part(const run_settings& settings, const key_plan& plan, const cutter& cut,
                       const std::vector<const kept_run*>& runs,
                       const std::vector<std::vector<uint32_t>>& bounds, size_t p, size_t count) {
  part_result result;
  try {
    std::vector<run_source> sources;
    sources.reserve(runs.size());
    size_t bytes = 0;
    for (uint32_t s = 0; s < runs.size(); ++s) {
      const part_range range = range_of(runs, bounds, p, count, s);
      const uint8_t* begin = cut.at(s, range.from);
      const uint8_t* end = cut.at(s, range.to);
      bytes += static_cast<size_t>(end - begin);
      sources.emplace_back(begin, end);
    }
    result.bytes.resize(bytes);
    uint8_t* at = result.bytes.data();
    merge_runs(settings, plan, sources, [&](const uint8_t* record) {
      const size_t n = work_record_size(record);
      std::memcpy(at, record, n);
      at += n;
      return true;
    });
  } catch (const std::bad_alloc&) {
    result.out_of_memory = true;
    result.bytes.clear();
  }
  return result;
}

// A window of parts ahead of the one being handed on: one per thread,
// and no more than kWindowBytes of copies waiting for their turn.
size_t window_size(const std::vector<const kept_run*>& runs, size_t count, unsigned threads) {
  uint64_t total_bytes = 0;
  for (const kept_run* r : runs) total_bytes += r->size;
  const uint64_t part_bytes = std::max<uint64_t>(1, total_bytes / count);
  return static_cast<size_t>(
      std::max<uint64_t>(2, std::min<uint64_t>(uint64_t{threads} + 1, kWindowBytes / part_bytes)));
}

// Hands the records of a part's copy to the sink; false when it stops.
bool hand_on(const std::vector<uint8_t>& bytes, const std::function<bool(const uint8_t*)>& sink) {
  for (const uint8_t* record = bytes.data(); record < bytes.data() + bytes.size();
       record += work_record_size(record))
    if (!sink(record)) return false;
  return true;
}

}  // namespace

kept_merge_end merge_kept_runs(const run_settings& settings, const key_plan& plan,
                               const std::vector<const kept_run*>& runs, worker_pool& pool,
                               memory_budget& memory, uint64_t overdraft,
                               const std::function<bool(const uint8_t*)>& sink) {
  const cutter cut(settings, plan, runs);
  const unsigned threads = pool.threads();
  const std::vector<position> cuts = cut_points(cut, runs, part_count(runs, threads));
  const size_t count = cuts.size() + 1;
  const std::vector<std::vector<uint32_t>> bounds = cut_bounds(cut, cuts, runs, pool);

  std::mutex mutex;
  std::condition_variable ready;
  std::vector<part_result> results(count);
  auto run_part = [&](size_t p) {
    part_result result = merge_part(settings, plan, cut, runs, bounds, p, count);
    std::lock_guard<std::mutex> lock(mutex);
    results[p] = std::move(result);
    results[p].done = true;
    ready.notify_all();
  };

  // Beyond the next two parts only those whose copies fit the budget are
  // merged ahead of the one being handed on.
  const size_t window = window_size(runs, count, threads);
  size_t submitted = 0;
  std::vector<uint64_t> held(count, 0);
  kept_merge_end end = kept_merge_end::done;
  for (size_t p = 0; p < count && end == kept_merge_end::done; ++p) {
    while (submitted < count && submitted < p + window) {
      const size_t q = submitted;
      held[q] = part_size(cut, runs, bounds, q, count);
      if (q > p + 1 && !memory.try_take(held[q], overdraft)) break;
      if (q <= p + 1) memory.take(held[q]);
      ++submitted;
      pool.submit([&run_part, q] { run_part(q); });
    }
    std::vector<uint8_t> bytes;
    {
      std::unique_lock<std::mutex> lock(mutex);
      ready.wait(lock, [&] { return results[p].done; });
      bytes = std::move(results[p].bytes);
      if (results[p].out_of_memory) end = kept_merge_end::out_of_memory;
    }
    if (end == kept_merge_end::done && !hand_on(bytes, sink)) end = kept_merge_end::sink_stopped;
    bytes = std::vector<uint8_t>();
    memory.give_back(held[p]);
    held[p] = 0;
  }
  pool.wait();
  for (size_t p = 0; p < submitted; ++p) memory.give_back(held[p]);
  return end;
}

}  // namespace engine
