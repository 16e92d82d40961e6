#include "engine/order/parallel_merge.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "engine/order/merge_order.h"
#include "engine/order/radix_order.h"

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
      : settings_(settings),
        plan_(plan),
        runs_(runs),
        prefix_(runs.empty() ? kWorkRecordPrefix : runs.front()->prefix) {
    for ([[maybe_unused]] const kept_run* r : runs) assert(r->prefix == prefix_);
  }

  // The form of the runs' records.
  uint16_t prefix() const { return prefix_; }

  record_order compare(const uint8_t* x, const uint8_t* y) const {
    return compare_prepared(settings_, plan_, x + prefix_, work_record_length(x), y + prefix_,
                            work_record_length(y));
  }

  // The merge order on positions.
  bool first(const position& a, const position& b) const {
    return merges_first(compare(a.record, b.record), merge_place{a.run, a.rank}, merge_place{b.run, b.rank});
  }

  // The record of `run` at `rank` (rank = records: the run's end).
  const uint8_t* at(uint32_t run, uint32_t rank) const {
    const kept_run& r = *runs_[run];
    if (rank >= r.records) return r.end();
    const uint8_t* p = r.begin() + r.marks[rank / kept_run::kMarkEvery];
    for (uint32_t k = rank % kept_run::kMarkEvery; k > 0; --k) p += record_size(p, prefix_);
    return p;
  }

  // True when record x of run s (not the cut point's run) comes before
  // the cut point c.
  bool before_cut(uint32_t s, const uint8_t* x, const position& c) const {
    return merges_first(compare(x, c.record), s, c.run);
  }

  // How many records of run s come before the cut point, of which the
  // first `known` do.
  uint32_t rank_of_cut(uint32_t s, const position& c, uint32_t known) const {
    if (s == c.run) return c.rank;
    const kept_run& r = *runs_[s];
    const auto marks = static_cast<uint32_t>(r.marks.size());
    // The first mark whose record does not come before the cut: from the
    // first mark not known to, by doubling steps (the cuts of one run are
    // searched in order, so this stays near the memory of the last) ...
    uint32_t lo = (known + kept_run::kMarkEvery - 1) / kept_run::kMarkEvery;
    uint32_t hi = lo;
    for (uint32_t step = 1; hi < marks && before_cut(s, r.begin() + r.marks[hi], c); step *= 2) {
      lo = hi + 1;
      hi = lo + std::min(step, marks - lo);
    }
    hi = std::min(hi, marks);
    // ... then by halves between the last mark before it and the first not.
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      if (before_cut(s, r.begin() + r.marks[mid], c)) lo = mid + 1;
      else hi = mid;
    }
    if (lo == 0) return 0;
    // ... then a search among the records behind the mark before it (whose
    // record comes before the cut) up to that first mark (whose record
    // does not) or the run's end.
    const uint32_t first = (lo - 1) * kept_run::kMarkEvery + 1;
    const uint32_t last = std::min<uint32_t>(lo * kept_run::kMarkEvery, r.records);
    const uint8_t* at[kept_run::kMarkEvery];
    const uint8_t* p = r.begin() + r.marks[lo - 1];
    uint32_t n = 0;
    for (uint32_t rank = first; rank < last; ++rank) {
      p += record_size(p, prefix_);
      at[n++] = p;
    }
    uint32_t a = 0;
    uint32_t b = n;
    while (a < b) {
      const uint32_t mid = a + (b - a) / 2;
      if (before_cut(s, at[mid], c)) a = mid + 1;
      else b = mid;
    }
    return first + a;
  }

 private:
  const run_settings& settings_;
  const key_plan& plan_;
  const std::vector<const kept_run*>& runs_;
  const uint16_t prefix_;
};

// A part's block, filled on the pool: the records' bytes one behind the
// other (work records, or their output forms), so that the caller's
// thread reads or writes them in order instead of chasing them through
// the kept runs. Blocks are spans of the run's block pool, used again for
// later parts.
struct part_block {
  dos::pool_span bytes;
  size_t capacity = 0;
  size_t size = 0;
  uint32_t records = 0;
  bool too_long = false;  // formatted: the record behind `records` did not take its form
  radix_scratch scratch;  // a part sorted by its heads (radix_order.h)

  // Room for `more` bytes behind those in it, from pool: for an empty
  // block about as many as asked for (parts differ little in size), so
  // that the blocks waiting hold no more than their parts.
  void reserve_more(dos::block_pool& pool, size_t more) {
    if (size + more <= capacity) return;
    const size_t wanted = size == 0 ? more + more / 16 : std::max(size + more, capacity * 2);
    dos::pool_span bigger = dos::pool_span::exact(pool, wanted);
    if (size > 0) std::memcpy(bigger.get(), bytes.get(), size);
    bytes = std::move(bigger);
    capacity = bytes.capacity();
  }
  void clear() {
    size = 0;
    records = 0;
    too_long = false;
  }
};

struct part_result {
  part_block block;
  bool done = false;
  bool out_of_memory = false;  // the part is handed on empty; the merge stops there
};

constexpr uint64_t kLeastPerPart = 4096;
constexpr uint64_t kPartBytes = uint64_t{2} << 20;      // a part's block, at most about
constexpr uint64_t kHeadPartBytes = uint64_t{1} << 20;  // the same for parts sorted by their heads ...
constexpr uint64_t kLonePartBytes = uint64_t{4} << 20;  // ... without threads
constexpr uint64_t kWindowBytes = uint64_t{256} << 20;  // the blocks waiting, at most about

// How many parts: at least four a thread keep the threads busy to the
// end; every cut between two parts costs a search in every run. Parts are
// small enough that one per thread fits kPartCopiesOverdraft, so that the
// threads stay busy when the runs fill the budget.
uint64_t part_count(const std::vector<const kept_run*>& runs, unsigned threads, bool by_heads) {
  uint64_t total = 0;
  uint64_t total_bytes = 0;
  for (const kept_run* r : runs) {
    total += r->records;
    total_bytes += r->size;
  }
  uint64_t parts = threads == 0 ? 1 : std::max<uint64_t>(uint64_t{threads} * 4, total_bytes / kPartBytes);
  // Parts sorted by their heads are smaller: their entries take about as
  // much again as their bytes (radix_order.h). Without threads (and so
  // without the stretch merges: thousands of runs, each cut a search in
  // every one) fewer and larger.
  if (by_heads)
    parts = std::max<uint64_t>(threads == 0 ? 1 : uint64_t{threads} * 4,
                               total_bytes / (threads == 0 ? kLonePartBytes : kHeadPartBytes));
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

// The parts of a merge: where each one begins in every run (its offset
// there, offsets[p][s]; offsets[count][s] is the run's end), found once
// before any part is merged, on the pool run by run, each cut from the
// last one's rank on (cut.at reads the runs from their marks). A kept run
// holds a stretch of passes of the sort area at most, far below 4 GB.
class part_plan {
 public:
  part_plan(const cutter& cut, const std::vector<const kept_run*>& runs, worker_pool& pool,
            bool by_heads = false)
      : runs_(runs.size()), prefix_(cut.prefix()) {
    const std::vector<position> cuts = cut_points(cut, runs, part_count(runs, pool.threads(), by_heads));
    count_ = cuts.size() + 1;
    offsets_.assign((count_ + 1) * runs_, 0);
    for (const kept_run* r : runs) {
      assert(r->size <= UINT32_MAX);
      begins_.push_back(r->begin());
    }
    for (uint32_t s = 0; s < runs.size(); ++s)
      pool.submit([this, &cut, &cuts, &runs, s] {
        // Part p of run s runs from where cut p - 1 falls to where cut p
        // falls (never back).
        uint32_t rank = 0;
        for (size_t p = 1; p < count_; ++p) {
          rank = std::max(rank, cut.rank_of_cut(s, cuts[p - 1], rank));
          offsets_[p * runs_ + s] = static_cast<uint32_t>(cut.at(s, rank) - begins_[s]);
        }
        offsets_[count_ * runs_ + s] = static_cast<uint32_t>(runs[s]->size);
      });
    pool.wait();
  }

  size_t count() const { return count_; }
  size_t runs() const { return runs_; }
  // Where part p begins in run s (p = count: the run's end).
  const uint8_t* start(size_t p, size_t s) const { return begins_[s] + offsets_[p * runs_ + s]; }
  // The bytes of part p in all runs.
  uint64_t size(size_t p) const {
    uint64_t bytes = 0;
    for (size_t s = 0; s < runs_; ++s) bytes += static_cast<uint64_t>(start(p + 1, s) - start(p, s));
    return bytes;
  }
  // The slices of part p.
  std::vector<run_slice> slices(size_t p) const {
    std::vector<run_slice> slices(runs_);
    for (size_t s = 0; s < runs_; ++s) slices[s] = {start(p, s), start(p + 1, s)};
    return slices;
  }
  // The sources of part p.
  std::vector<run_source> sources(size_t p) const {
    std::vector<run_source> sources;
    sources.reserve(runs_);
    for (size_t s = 0; s < runs_; ++s) sources.emplace_back(start(p, s), start(p + 1, s), prefix_);
    return sources;
  }

 private:
  size_t runs_;
  uint16_t prefix_;
  size_t count_ = 1;
  std::vector<const uint8_t*> begins_;  // of each run
  std::vector<uint32_t> offsets_;
};

// A window of parts ahead of the one being handed on: one per thread,
// and no more than kWindowBytes of blocks waiting for their turn.
size_t window_size(const std::vector<const kept_run*>& runs, size_t count, unsigned threads) {
  uint64_t total_bytes = 0;
  for (const kept_run* r : runs) total_bytes += r->size;
  const uint64_t part_bytes = std::max<uint64_t>(1, total_bytes / count);
  return static_cast<size_t>(
      std::max<uint64_t>(2, std::min<uint64_t>(uint64_t{threads} + 1, kWindowBytes / part_bytes)));
}

// What a part's block takes beside the part's bytes in the runs: output
// forms longer than the work records (an OUTR rebuild) make the blocks
// grow, so the budget counts each part's block as the largest growth
// seen so far says. The entries of a part sorted by its key heads
// (radix_order.h) count as part of its block.
class block_growth {
 public:
  uint64_t estimate(uint64_t part_bytes) const {
    return static_cast<uint64_t>(static_cast<double>(part_bytes) * factor_);
  }
  void seen(uint64_t part_bytes, size_t block_bytes) {
    if (part_bytes > 0)
      factor_ = std::max(factor_, static_cast<double>(block_bytes) / static_cast<double>(part_bytes));
  }

 private:
  double factor_ = 1.0;
};

// The parts on their way: each merged on the pool by fill(p, block) into
// a block (one handed on before, when there is one), and taken in part
// order by the caller's thread.
template <typename Fill>
class parts_in_flight {
 public:
  parts_in_flight(const Fill& fill, size_t count) : fill_(fill), results_(count) {}

  // Runs on the pool.
  void run(size_t p) {
    part_result result;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!spare_.empty()) {
        result.block = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    try {
      result.block.clear();
      fill_(p, result.block);
    } catch (const std::bad_alloc&) {
      result.out_of_memory = true;
      result.block = part_block();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    results_[p] = std::move(result);
    results_[p].done = true;
    ready_.notify_all();
  }

  bool ready(size_t p) {
    std::lock_guard<std::mutex> lock(mutex_);
    return results_[p].done;
  }

  // Waits for part p; out_of_memory says whether its fill ran out.
  part_block take(size_t p, bool& out_of_memory) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return results_[p].done; });
    out_of_memory = results_[p].out_of_memory;
    return std::move(results_[p].block);
  }

  // A block handed on, to be filled again.
  void give_back(part_block block) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (block.capacity > 0) spare_.push_back(std::move(block));
  }

 private:
  const Fill& fill_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<part_result> results_;
  std::vector<part_block> spare_;
};

// What the blocks of the parts on their way hold of the budget: the next
// two parts always, the others while they fit with the overdraft.
class part_holds {
 public:
  part_holds(memory_budget& memory, uint64_t overdraft, size_t count)
      : memory_(memory), overdraft_(overdraft), held_(count, 0) {}

  // Takes the share of part q of part_bytes; false when q may wait (not
  // needed) and its share does not fit.
  bool take(size_t q, uint64_t part_bytes, bool needed) {
    const uint64_t bytes = growth_.estimate(part_bytes);
    if (needed) memory_.take(bytes);
    else if (!memory_.try_take(bytes, overdraft_)) return false;
    held_[q] = bytes;
    return true;
  }
  // Part p, of part_bytes, took a block of block_bytes and was handed on.
  void handed_on(size_t p, uint64_t part_bytes, size_t block_bytes) {
    growth_.seen(part_bytes, block_bytes);
    give_back(p);
  }
  // Gives back what parts [0, count) still hold.
  void give_back_all(size_t count) {
    for (size_t p = 0; p < count; ++p) give_back(p);
  }

 private:
  void give_back(size_t p) {
    memory_.give_back(held_[p]);
    held_[p] = 0;
  }

  memory_budget& memory_;
  const uint64_t overdraft_;
  std::vector<uint64_t> held_;
  block_growth growth_;
};

// Merges the parts on the pool with fill(p, block), each into a block,
// and hands them to hand_on(block) in part order on the caller's thread.
// Beyond the next two parts only those whose blocks fit the budget are
// merged ahead of the one being handed on.
template <typename Fill, typename HandOn>
kept_merge_end merge_in_parts(const std::vector<const kept_run*>& runs, const part_plan& parts,
                              worker_pool& pool, memory_budget& memory, uint64_t overdraft, const Fill& fill,
                              const HandOn& hand_on) {
  const size_t count = parts.count();
  parts_in_flight<Fill> flight(fill, count);
  part_holds holds(memory, overdraft, count);
  const size_t window = window_size(runs, count, pool.threads());
  size_t submitted = 0;
  kept_merge_end end = kept_merge_end::done;
  for (size_t p = 0; p < count && end == kept_merge_end::done; ++p) {
    while (submitted < count && submitted < p + window &&
           holds.take(submitted, parts.size(submitted), submitted <= p + 1)) {
      pool.submit([&flight, q = submitted] { flight.run(q); });
      ++submitted;
    }
    // Rather than wait for the part, the caller's thread merges parts
    // itself (at two threads this doubles the merging).
    while (!flight.ready(p) && pool.run_pending()) {
    }
    bool out_of_memory = false;
    part_block block = flight.take(p, out_of_memory);
    if (out_of_memory) end = kept_merge_end::out_of_memory;
    else if (!hand_on(block)) end = kept_merge_end::sink_stopped;
    holds.handed_on(p, parts.size(p), block.size + block.scratch.bytes());
    flight.give_back(std::move(block));
  }
  pool.wait();
  holds.give_back_all(submitted);
  return end;
}

// The form of a work record behind those in the block; false, with
// too_long, when it takes more than `largest` bytes.
bool put_form(const record_form& form, uint16_t prefix, uint32_t largest, const uint8_t* work_record,
              dos::block_pool& blocks, part_block& block) {
  if (form.as_read()) {  // the record's bytes, without a descriptor to make
    const uint16_t n = work_record_length(work_record);
    if (n > largest) {
      block.too_long = true;
      return false;
    }
    block.reserve_more(blocks, n);
    std::memcpy(block.bytes.get() + block.size, work_record + prefix, n);
    block.size += n;
    ++block.records;
    return true;
  }
  uint8_t descriptor[kDescriptorSize];
  describe_work_record(work_record, prefix, descriptor);
  const uint8_t* record = work_record + prefix;
  const uint32_t n = form.size(descriptor, record);
  if (n > largest) {
    block.too_long = true;
    return false;
  }
  block.reserve_more(blocks, n);
  form.write(descriptor, record, block.bytes.get() + block.size);
  block.size += n;
  ++block.records;
  return true;
}

// The one block that the caller's thread formats into where no worker
// merges parts ahead, handed on whenever it holds kPartBytes or more:
// the same bytes in large writes. It has room for one more form of
// `largest` bytes beyond that, so that it never grows.
class block_here {
 public:
  block_here(dos::block_pool& blocks, const record_form& form, uint16_t prefix, uint32_t largest,
             const std::function<bool(const formatted_part&)>& write)
      : blocks_(blocks), form_(form), prefix_(prefix), largest_(largest), write_(write) {}

  // Takes the block and its share of memory; false when the system has
  // no memory for it.
  bool open(memory_budget& memory) {
    try {
      block.reserve_more(blocks_, static_cast<size_t>(kPartBytes) + largest_);
    } catch (const std::bad_alloc&) {
      return false;
    }
    memory.take(block.capacity);
    hold_ = memory_hold(memory, block.capacity);
    return true;
  }
  // Puts the work record's form behind those in the block (handing the
  // block on first when it is full); false to stop.
  bool put(const uint8_t* work_record) {
    if (block.size >= kPartBytes) {
      if (!write_(formatted_part{block.bytes.get(), block.size, block.records, false})) {
        stopped_ = true;
        return false;
      }
      block.clear();
    }
    return put_form(form_, prefix_, largest_, work_record, blocks_, block);
  }
  // Hands on what is left; how the merge ended.
  kept_merge_end finish() {
    if (stopped_ || !write_(formatted_part{block.bytes.get(), block.size, block.records, block.too_long}) ||
        block.too_long)
      return kept_merge_end::sink_stopped;
    return kept_merge_end::done;
  }

  part_block block;

 private:
  dos::block_pool& blocks_;
  const record_form& form_;
  const uint16_t prefix_;
  const uint32_t largest_;
  const std::function<bool(const formatted_part&)>& write_;
  memory_hold hold_;
  bool stopped_ = false;
};

// With no thread to merge parts ahead, the caller's thread merges all the
// runs at once into its one block: nothing to cut.
kept_merge_end merge_formatted_here(const run_settings& settings, const key_plan& plan,
                                    const std::vector<const kept_run*>& runs, dos::block_pool& blocks,
                                    memory_budget& memory, const record_form& form, uint32_t largest,
                                    const std::function<bool(const formatted_part&)>& write) {
  const uint16_t prefix = runs.empty() ? kWorkRecordPrefix : runs.front()->prefix;
  std::vector<run_source> sources;
  sources.reserve(runs.size());
  for (const kept_run* r : runs) {
    assert(r->prefix == prefix);
    sources.emplace_back(r->begin(), r->end(), prefix);
  }
  block_here out(blocks, form, prefix, largest, write);
  if (!out.open(memory)) return kept_merge_end::out_of_memory;
  merge_runs(settings, plan, sources, [&](const uint8_t* work_record) { return out.put(work_record); });
  return out.finish();
}

// The same where the parts are sorted by their key heads: the caller's
// thread sorts one part after the other into the one block, so that the
// entries of a part take the memory, not its output.
kept_merge_end sort_formatted_here(const run_settings& settings, const key_plan& plan,
                                   const std::vector<const kept_run*>& runs, worker_pool& pool,
                                   dos::block_pool& blocks, memory_budget& memory, const record_form& form,
                                   uint32_t largest, const radix_order& heads,
                                   const std::function<bool(const formatted_part&)>& write) {
  const cutter cut(settings, plan, runs);
  const part_plan parts(cut, runs, pool, true);
  block_here out(blocks, form, cut.prefix(), largest, write);
  if (!out.open(memory)) return kept_merge_end::out_of_memory;
  const auto put = [&](const uint8_t* work_record) { return out.put(work_record); };
  bool more = true;
  for (size_t p = 0; p < parts.count() && more; ++p) {
    if (heads.order(parts.slices(p), cut.prefix(), out.block.scratch)) {
      for (const head_entry& e : out.block.scratch.entries)
        if (!(more = put(e.record))) break;
      continue;
    }
    std::vector<run_source> sources = parts.sources(p);
    more = merge_runs(settings, plan, sources, put);
  }
  return out.finish();
}

}  // namespace

kept_merge_end merge_kept_runs(const run_settings& settings, const key_plan& plan,
                               const std::vector<const kept_run*>& runs, worker_pool& pool,
                               dos::block_pool& blocks, memory_budget& memory, uint64_t overdraft,
                               const std::function<bool(const uint8_t*)>& sink) {
  const cutter cut(settings, plan, runs);
  const part_plan parts(cut, runs, pool);
  const auto fill = [&](size_t p, part_block& block) {
    std::vector<run_source> sources = parts.sources(p);
    block.reserve_more(blocks, static_cast<size_t>(parts.size(p)));
    merge_runs(settings, plan, sources, [&](const uint8_t* record) {
      const size_t n = record_size(record, cut.prefix());
      std::memcpy(block.bytes.get() + block.size, record, n);
      block.size += n;
      return true;
    });
  };
  const auto hand_on = [&](const part_block& block) {
    const uint8_t* at = block.bytes.get();
    for (const uint8_t* record = at; record < at + block.size; record += record_size(record, cut.prefix()))
      if (!sink(record)) return false;
    return true;
  };
  return merge_in_parts(runs, parts, pool, memory, overdraft, fill, hand_on);
}

kept_merge_end merge_kept_runs_formatted(const run_settings& settings, const key_plan& plan,
                                         const std::vector<const kept_run*>& runs, worker_pool& pool,
                                         dos::block_pool& blocks, memory_budget& memory, uint64_t overdraft,
                                         const record_form& form, uint32_t largest,
                                         const std::function<bool(const formatted_part&)>& write) {
  const radix_order heads(settings);
  const bool by_heads = sorts_parts_by_heads(heads, runs.size());
  if (pool.threads() == 0)
    return by_heads
               ? sort_formatted_here(settings, plan, runs, pool, blocks, memory, form, largest, heads, write)
               : merge_formatted_here(settings, plan, runs, blocks, memory, form, largest, write);
  const cutter cut(settings, plan, runs);
  const part_plan parts(cut, runs, pool, by_heads);
  const auto fill = [&](size_t p, part_block& block) {
    // Work records with the forms of most runs take at least the bytes
    // of their forms; a longer form makes the block grow.
    block.reserve_more(blocks, static_cast<size_t>(parts.size(p)));
    const auto put = [&](const uint8_t* work_record) {
      return put_form(form, cut.prefix(), largest, work_record, blocks, block);
    };
    if (by_heads && heads.order(parts.slices(p), cut.prefix(), block.scratch)) {
      for (const head_entry& e : block.scratch.entries)
        if (!put(e.record)) break;
      return;
    }
    std::vector<run_source> sources = parts.sources(p);
    merge_runs(settings, plan, sources, put);
  };
  const auto hand_on = [&](const part_block& block) {
    return write(formatted_part{block.bytes.get(), block.size, block.records, block.too_long}) &&
           !block.too_long;
  };
  return merge_in_parts(runs, parts, pool, memory, overdraft, fill, hand_on);
}

}  // namespace engine
