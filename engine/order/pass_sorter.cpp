#include "engine/order/pass_sorter.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "engine/order/loser_tree.h"
#include "engine/order/sort_pass.h"

namespace engine {

namespace {

// Sorts a copy of a pass and lays its records down as a kept run.
void sort_copy(const run_settings& settings, uint8_t* image, uint32_t extent, uint16_t count,
               uint16_t first_segment, kept_run& run) {
  uint8_t* descriptors = image + extent;
  sort_descriptors(settings, pass_view{descriptors, count, image, first_segment});
  run.records = count;
  run.marks.reserve(count / kept_run::kMarkEvery + 1);
  uint8_t* out = run.bytes;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* d = descriptors + static_cast<size_t>(i) * kDescriptorSize;
    if (i % kept_run::kMarkEvery == 0) run.marks.push_back(static_cast<uint32_t>(out - run.bytes));
    const size_t at =
        (static_cast<size_t>(static_cast<uint16_t>(d_segment(d) - first_segment)) << 4) + d_offset(d);
    const uint16_t n = d_length(d);
    std::memcpy(out, d + desc::length, kWorkRecordPrefix);
    std::memcpy(out + kWorkRecordPrefix, image + at, n);
    out += kWorkRecordPrefix + n;
  }
  assert(static_cast<size_t>(out - run.bytes) == run.size && run.well_formed());
}

// Merges sorted runs into result, whose bytes hold them all; `records`
// is at most the number of their records (for the marks' reserve).
void merge_in_memory(const run_settings& settings, const key_plan& plan,
                     const std::vector<std::shared_ptr<kept_run>>& runs, uint32_t records, kept_run& result) {
  std::vector<run_source> sources;
  sources.reserve(runs.size());
  for (const auto& r : runs) sources.emplace_back(r->begin(), r->end());
  result.marks.reserve(records / kept_run::kMarkEvery + 1);
  uint8_t* at = result.bytes;
  uint32_t count = 0;
  merge_runs(settings, plan, sources, [&](const uint8_t* record) {
    if (count % kept_run::kMarkEvery == 0) result.marks.push_back(static_cast<uint32_t>(at - result.bytes));
    const size_t n = work_record_size(record);
    std::memcpy(at, record, n);
    at += n;
    ++count;
    return true;
  });
  result.records = count;
  assert(static_cast<size_t>(at - result.bytes) == result.size && result.well_formed());
}

}  // namespace

pass_sorter::pass_sorter(const run_settings& settings, const key_plan& plan, const sort_area& area,
                         unsigned threads)
    : settings_(settings),
      plan_(plan),
      area_(area),
      pool_(std::make_unique<worker_pool>(threads)),
      slots_(std::make_unique<std::counting_semaphore<1024>>(
          static_cast<ptrdiff_t>(std::min(2u * threads + 1u, 1024u)))) {}

std::unique_ptr<uint8_t[]> pass_sorter::take_image() {
  {
    std::lock_guard<std::mutex> lock(images_mutex_);
    if (!images_.empty()) {
      std::unique_ptr<uint8_t[]> image = std::move(images_.back());
      images_.pop_back();
      return image;
    }
  }
  return std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(area_.chunk_bytes()) +
                                                   area_.descriptor_capacity);
}

void pass_sorter::give_back(std::unique_ptr<uint8_t[]> image) {
  std::lock_guard<std::mutex> lock(images_mutex_);
  images_.push_back(std::move(image));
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

void pass_sorter::sort(const pass_records& pass, uint32_t extent, const std::shared_ptr<kept_run>& run) {
  const uint16_t count = pass.count();
  slots_->acquire();
  // The task owns the copy and hands it back to the free buffers (the pool
  // runs every task it was given before it goes).
  uint8_t* image = take_image().release();
  std::memcpy(image, area_.chunk_start(0), extent);
  std::memcpy(image + extent, descriptor_at(area_, 0), pass.descriptors_used);
  const uint16_t first_segment = area_.chunks[0].segment;
  pool_->submit([this, image, extent, count, first_segment, run] {
    bool out_of_memory = false;
    try {
      sort_copy(settings_, image, extent, count, first_segment, *run);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;  // the run is signalled sorted all the same, so that no one waits for it
    }
    mark_done(*run, out_of_memory);
    give_back(std::unique_ptr<uint8_t[]>(image));
    slots_->release();
  });
}

void pass_sorter::merge(std::vector<std::shared_ptr<kept_run>> runs, const std::shared_ptr<kept_run>& result,
                        uint32_t records) {
  pool_->submit([this, runs = std::move(runs), result, records] {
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
  });
}

}  // namespace engine
