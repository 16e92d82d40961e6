#include "engine/order/pass_sorter.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "engine/order/loser_tree.h"
#include "engine/order/sort_pass.h"

namespace engine {

namespace {

// Sorts the pass in a block of the sort area's layout and lays its
// records down as a kept run.
void sort_in_block(const run_settings& settings, const sort_area& area, uint16_t count, kept_run& run) {
  uint8_t* const descriptors = descriptor_at(area, 0);
  sort_descriptors(settings, pass_view{descriptors, count, area.base, area.area_segment});
  run.records = count;
  run.marks.reserve(count / kept_run::kMarkEvery + 1);
  // Each record with the first `prefix` bytes of its descriptor from the
  // length on: the work-file prefix, or the length alone, whose entries'
  // numbers are kept apart.
  const uint16_t prefix = run.prefix;
  if (prefix == kShortRecordPrefix) run.slots.push_back(slot_numbers::of_descriptors(descriptors, count));
  uint8_t* out = run.bytes;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* d = descriptors + static_cast<size_t>(i) * kDescriptorSize;
    if (i % kept_run::kMarkEvery == 0) run.marks.push_back(static_cast<uint32_t>(out - run.bytes));
    const uint16_t n = d_length(d);
    std::memcpy(out, d + desc::length, prefix);
    std::memcpy(out + prefix, d_record(area, d), n);
    out += prefix + n;
  }
  assert(static_cast<size_t>(out - run.bytes) == run.size && run.well_formed());
}

// Merges sorted runs into result, whose bytes hold them all; `records`
// is at most the number of their records (for the marks' reserve).
void merge_in_memory(const run_settings& settings, const key_plan& plan,
                     const std::vector<std::shared_ptr<kept_run>>& runs, uint32_t records, kept_run& result) {
  const uint16_t prefix = result.prefix;
  std::vector<run_source> sources;
  sources.reserve(runs.size());
  for (const auto& r : runs) {
    assert(r->prefix == prefix);
    sources.emplace_back(r->begin(), r->end(), prefix);
  }
  // In the short form the result keeps the numbers of every pass of the
  // runs, and of each record the entry of its pass.
  const bool short_form = prefix == kShortRecordPrefix;
  std::vector<uint8_t> first_slot;  // of each run, the entry its first pass gets
  std::vector<uint32_t> taken(runs.size(), 0);
  if (short_form) {
    for (const auto& r : runs) {
      first_slot.push_back(static_cast<uint8_t>(result.slots.size()));
      result.slots.insert(result.slots.end(), r->slots.begin(), r->slots.end());
    }
    assert(result.slots.size() <= 256);
    result.origins.reserve(records);
  }
  result.marks.reserve(records / kept_run::kMarkEvery + 1);
  uint8_t* at = result.bytes;
  uint32_t count = 0;
  merge_runs(settings, plan, sources, [&](const uint8_t* record, size_t source) {
    if (count % kept_run::kMarkEvery == 0) result.marks.push_back(static_cast<uint32_t>(at - result.bytes));
    if (short_form) {
      const kept_run& from = *runs[source];
      const uint32_t k = taken[source]++;
      const uint8_t within = from.origins.empty() ? 0 : from.origins[k];
      result.origins.push_back(static_cast<uint8_t>(first_slot[source] + within));
    }
    const size_t n = record_size(record, prefix);
    std::memcpy(at, record, n);
    at += n;
    ++count;
    return true;
  });
  result.records = count;
  // A run of one pass needs no origins.
  if (short_form && result.slots.size() == 1) result.origins.clear();
  assert(static_cast<size_t>(at - result.bytes) == result.size && result.well_formed());
}

// Merges on their way at a time. A merge holds its runs and its result
// at once, and the blocks of the runs serve later passes only once it is
// done: with more merges behind each other the blocks pile up instead of
// being used again (the fill is faster than the merges).
constexpr unsigned kMergesInFlight = 2;

}  // namespace

pass_sorter::pass_sorter(const run_settings& settings, const key_plan& plan, sort_area& area,
                         dos::block_pool& pool, unsigned threads)
    : settings_(settings),
      plan_(plan),
      blocks_(area, pool, 2 * size_t{threads} + 1),
      pool_(std::make_unique<worker_pool>(threads)),
      slots_(std::make_unique<std::counting_semaphore<1024>>(
          static_cast<ptrdiff_t>(std::min(2u * threads + 1u, 1024u)))),
      merge_slots_(std::make_unique<std::counting_semaphore<1024>>(static_cast<ptrdiff_t>(kMergesInFlight))) {
}

void pass_sorter::mark_done(kept_run& run, bool out_of_memory) {
  {
    std::lock_guard<std::mutex> lock(sorted_mutex_);
    run.out_of_memory = out_of_memory;
    run.sorted = true;
  }
  sorted_cv_.notify_all();
}

bool pass_sorter::sorted(const kept_run& run) {
  std::lock_guard<std::mutex> lock(sorted_mutex_);
  return run.sorted;
}

bool pass_sorter::failed(const kept_run& run) {
  std::lock_guard<std::mutex> lock(sorted_mutex_);
  return run.sorted && run.out_of_memory;
}

void pass_sorter::wait_sorted(const kept_run& run) {
  std::unique_lock<std::mutex> lock(sorted_mutex_);
  sorted_cv_.wait(lock, [&] { return run.sorted; });
}

void pass_sorter::sort(const pass_records& pass, const std::shared_ptr<kept_run>& run) {
  const uint16_t count = pass.count();
  // While every slot is taken the caller's thread, which would only wait,
  // sorts the oldest pass still waiting for a worker.
  while (!slots_->try_acquire())
    if (!pool_->run_pending()) {
      slots_->acquire();
      break;
    }
  // With workers the task owns the pass's block and gives it back when it
  // is done (a free block exists for every pass in flight: its slot is
  // released after the block); without, it runs here and now.
  const bool handed = threads() > 0;
  uint8_t* const block = handed ? blocks_.hand_off() : nullptr;
  const sort_area area = handed ? blocks_.at(block) : blocks_.area();
  pool_->submit([this, area, count, run, block] {
    bool out_of_memory = false;
    try {
      sort_in_block(settings_, area, count, *run);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;  // the run is signalled sorted all the same, so that no one waits for it
    }
    mark_done(*run, out_of_memory);
    if (block != nullptr) blocks_.give_back(block);
    slots_->release();
  });
}

void pass_sorter::merge(std::vector<std::shared_ptr<kept_run>> runs, const std::shared_ptr<kept_run>& result,
                        uint32_t records) {
  // As in sort(): while two merges are on their way, the caller's thread
  // sorts passes rather than wait.
  while (!merge_slots_->try_acquire())
    if (!pool_->run_pending()) {
      merge_slots_->acquire();
      break;
    }
  pool_->submit(
      [this, runs = std::move(runs), result, records] {
        {
          std::unique_lock<std::mutex> lock(sorted_mutex_);
          sorted_cv_.wait(lock, [&] {
            for (const auto& r : runs)
              if (!r->sorted) return false;
            return true;
          });
        }
        // A run whose sort ran out of memory holds no records to merge.
        bool out_of_memory = false;
        for (const auto& r : runs) out_of_memory = out_of_memory || r->out_of_memory;
        try {
          if (!out_of_memory) merge_in_memory(settings_, plan_, runs, records, *result);
        } catch (const std::bad_alloc&) {
          out_of_memory = true;
        }
        mark_done(*result, out_of_memory);
        merge_slots_->release();
      },
      worker_pool::task_length::long_task);
}

}  // namespace engine
