#include "engine/order/kept_passes.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "engine/core/status_codes.h"
#include "engine/order/cascade_merge.h"
#include "engine/order/parallel_merge.h"
#include "engine/order/sort_pass.h"
#include "engine/order/weak_order.h"
#include "platform/file_handle.h"

namespace engine {

namespace {

constexpr uint64_t kLeastBudget = 64 * 1024;
constexpr size_t kLeastBlock = 4096;
constexpr size_t kMostBlock = size_t{1} << 20;
constexpr size_t kLeastWriteBuffer = 64 * 1024;
constexpr size_t kMostWriteBuffer = size_t{4} << 20;
constexpr uint32_t kLeastFanIn = 8;
constexpr uint32_t kMostFanIn = 512;
constexpr size_t kLeastSlab = size_t{1} << 20;
constexpr uint64_t kLeastParallelMerge = uint64_t{32} << 20;
constexpr size_t kMostSlab = size_t{16} << 20;

// Work records gathered into large writes.
class block_writer {
 public:
  block_writer(size_t capacity, std::function<bool(const uint8_t*, size_t)> write)
      : buffer_(capacity), write_(std::move(write)) {}
  bool put(const uint8_t* record) {
    const size_t n = work_record_size(record);
    if (fill_ + n > buffer_.size() && !flush()) return false;
    if (n > buffer_.size()) return write_(record, n);
    std::memcpy(buffer_.data() + fill_, record, n);
    fill_ += n;
    return true;
  }
  bool flush() {
    if (fill_ == 0) return true;
    const size_t n = fill_;
    fill_ = 0;
    return write_(buffer_.data(), n);
  }

 private:
  std::vector<uint8_t> buffer_;
  size_t fill_ = 0;
  std::function<bool(const uint8_t*, size_t)> write_;
};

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

// What a pass in the sort area needs as a kept run.
struct pass_shape {
  uint32_t extent = 0;   // bytes of the chunks up to the end of its last record
  size_t run_bytes = 0;  // bytes of its work records
  uint16_t longest = 0;  // its longest record
};

pass_shape shape_of(const sort_area& area, uint16_t count) {
  pass_shape shape;
  const uint16_t first_segment = area.chunks[0].segment;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* d = descriptor_at(area, i);
    const uint16_t n = d_length(d);
    const uint32_t end =
        (static_cast<uint32_t>(static_cast<uint16_t>(d_segment(d) - first_segment)) << 4) + d_offset(d) + n;
    shape.extent = std::max(shape.extent, end);
    shape.run_bytes += kWorkRecordPrefix + static_cast<size_t>(n);
    shape.longest = std::max(shape.longest, n);
  }
  return shape;
}

}  // namespace

bool merges_by_total_order(const run_options& options, const run_settings& settings) {
  return options.merge == merge_schedule::total_order && settings.marks.given(kStmtSort) &&
         !settings.marks.given(kStmtPaus) && comparison_is_weak_order(settings);
}

total_order_schedule::total_order_schedule(const schedule_parts& parts)
    : run_(parts.run),
      settings_(parts.settings),
      area_(parts.area),
      input_(parts.input),
      work_(parts.work),
      out_(parts.out),
      status_(parts.status),
      cascade_(parts),
      plan_(parts.settings),
      files_(parts.run, parts.settings, parts.claim),
      budget_(std::max(parts.run.options.memory_bytes, kLeastBudget)),
      fan_in_(
          static_cast<uint32_t>(std::clamp<uint64_t>(budget_ / (2 * kLeastBlock), kLeastFanIn, kMostFanIn))) {
  const unsigned workers = run_.options.threads > 1 ? run_.options.threads - 1u : 0u;
  pool_ = std::make_unique<worker_pool>(workers);
  slots_ = std::make_unique<std::counting_semaphore<1024>>(
      static_cast<ptrdiff_t>(std::min(2u * workers + 1u, 1024u)));
}

total_order_schedule::~total_order_schedule() {
  // The threads go first: memory given back while they live costs every
  // one of them a stop.
  pool_.reset();
  retired_.clear();
  files_.discard_all();
}

// Runs live in large blocks, handed out front to back; a block whose runs
// have all gone (to a temporary file, or to the cascade) is used again from
// its start.
uint8_t* total_order_schedule::allocate_run(size_t bytes, size_t& slab_index) {
  const size_t block = std::clamp<size_t>(static_cast<size_t>(budget_ / 8), kLeastSlab, kMostSlab);
  for (size_t tried = 0; tried <= slabs_.size() && !slabs_.empty(); ++tried) {
    slab& s = slabs_[slab_in_use_];
    if (s.live == 0) s.used = 0;
    if (s.size - s.used >= bytes) {
      uint8_t* p = s.bytes.get() + s.used;
      s.used += bytes;
      ++s.live;
      slab_index = slab_in_use_;
      return p;
    }
    slab_in_use_ = (slab_in_use_ + 1) % slabs_.size();
  }
  slab s;
  s.size = std::max(block, bytes);
  s.bytes = std::make_unique_for_overwrite<uint8_t[]>(s.size);
  s.used = bytes;
  s.live = 1;
  slabs_.push_back(std::move(s));
  slab_in_use_ = slabs_.size() - 1;
  slab_index = slab_in_use_;
  return slabs_.back().bytes.get();
}

void total_order_schedule::reuse_slabs() {
  for (slab& s : slabs_) {
    s.used = 0;
    s.live = 0;
  }
  slab_in_use_ = 0;
}

bool total_order_schedule::fail_below(uint16_t code) {
  if (code != 0) fail(status_, code);
  return false;
}

bool total_order_schedule::ran_out_of_memory() {
  std::lock_guard<std::mutex> lock(sorted_mutex_);
  for (const group& g : groups_)
    if (!g.in_file && g.run && g.run->sorted && g.run->out_of_memory) memory_failed_ = true;
  return memory_failed_;
}

bool total_order_schedule::sorted(const group& g) {
  std::lock_guard<std::mutex> lock(sorted_mutex_);
  return g.run->sorted;
}

std::unique_ptr<uint8_t[]> total_order_schedule::take_image() {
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

void total_order_schedule::give_back(std::unique_ptr<uint8_t[]> image) {
  std::lock_guard<std::mutex> lock(images_mutex_);
  images_.push_back(std::move(image));
}

void total_order_schedule::dispatch(const pass_records& pass, uint32_t extent, size_t run_bytes,
                                    const std::shared_ptr<kept_run>& run) {
  const uint16_t count = pass.count();
  slots_->acquire();
  // The task owns the copy and hands it back to the free buffers (the pool
  // runs every task it was given before it goes).
  uint8_t* image = take_image().release();
  std::memcpy(image, area_.chunk_start(0), extent);
  std::memcpy(image + extent, descriptor_at(area_, 0), pass.descriptors_used);
  const uint16_t first_segment = area_.chunks[0].segment;
  run->size = run_bytes;
  pool_->submit([this, image, extent, count, first_segment, run] {
    bool out_of_memory = false;
    try {
      sort_copy(settings_, image, extent, count, first_segment, *run);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;  // the run is signalled sorted all the same, so that no one waits for it
    }
    {
      std::lock_guard<std::mutex> lock(sorted_mutex_);
      run->out_of_memory = out_of_memory;
      run->sorted = true;
    }
    sorted_cv_.notify_all();
    give_back(std::unique_ptr<uint8_t[]>(image));
    slots_->release();
  });
}

bool total_order_schedule::take(const pass_records& pass) {
  if (handed_over_) return cascade_.take(pass);
  // Nothing kept and the input read: the pass holds the whole input.
  if (input_.exhausted && passes_ == 0) {
    handed_over_ = true;
    return cascade_.take(pass);
  }
  if (ran_out_of_memory()) return fail(status_, status::kNoMergeMemory);
  const uint16_t count = pass.count();
  if (count == 0) {  // the cascade writes no work file for it
    cascade_.report_pass();
    return true;
  }
  collect_merged_slabs();
  const pass_shape shape = shape_of(area_, count);
  // A record that does not fit the output buffer with its prefix: writing
  // this pass to its work file fails; the cascade shows how.
  if (kWorkRecordPrefix + static_cast<uint32_t>(shape.longest) > area_.output_buffer_size)
    return hand_over() && cascade_.take(pass);

  // memory_used_ is not 0 while runs are in memory (none is empty).
  if (memory_used_ > 0 && memory_used_ + shape.run_bytes > budget_ && !spill()) return false;

  group g;
  g.first_pass = passes_;
  g.end_pass = passes_ + 1;
  g.run = std::make_shared<kept_run>();
  g.run->bytes = allocate_run(shape.run_bytes, g.slab);
  dispatch(pass, shape.extent, shape.run_bytes, g.run);
  groups_.push_back(std::move(g));
  ++passes_;
  memory_used_ += shape.run_bytes;
  out_.count_kept(count);
  longest_ = std::max(longest_, shape.longest);
  return count_string();
}

// One more string of the cascade: after 30 with input left, the cascade
// would merge them into string 1.
bool total_order_schedule::count_string() {
  ++strings_;
  if (strings_ >= kMaxWorkFiles && !input_.exhausted) {
    // The cascade's intermediate merge would fail: it goes on from here.
    if (kWorkRecordPrefix + static_cast<uint32_t>(longest_) > cascade_block_size(area_, kMaxWorkFiles)) {
      if (!hand_over() || !cascade_.merge(merge_kind::intermediate)) return false;
      cascade_.report_pass();
      return true;
    }
    strings_ = 1;
    const uint32_t stretch = merged_passes_;
    merged_passes_ = passes_;
    merge_segment_in_memory(stretch);
  }
  cascade_.report_pass();
  return true;
}

// The runs of passes [first_pass, merged_passes_), all in memory, become
// one run, merged on the pool behind their sorts (the pool takes tasks in
// order, so the merge waits at most for sorts that are running).
void total_order_schedule::merge_segment_in_memory(uint32_t first_pass) {
  if (pool_->threads() == 0) return;  // no thread to hide it behind
  size_t from = groups_.size();
  while (from > 0 && !groups_[from - 1].in_file && groups_[from - 1].first_pass >= first_pass) --from;
  const size_t to = groups_.size();
  if (to - from < 2 || groups_[from].first_pass != first_pass) return;
  std::vector<std::shared_ptr<kept_run>> runs;
  size_t bytes = 0;
  uint32_t records = 0;
  group merged;
  for (size_t k = from; k < to; ++k) {
    runs.push_back(groups_[k].run);
    bytes += groups_[k].run->size;
    records += static_cast<uint32_t>(kMaxPassRecords);  // at most; only for the reserve below
    merged.merged_slabs.push_back(groups_[k].slab);
  }
  merged.first_pass = groups_[from].first_pass;
  merged.end_pass = groups_[to - 1].end_pass;
  // A merged run lives to the end of the run: memory of its own, so that
  // the blocks of the short-lived pass runs empty out and serve again.
  merged.run = std::make_shared<kept_run>();
  merged.run->owned = std::make_unique_for_overwrite<uint8_t[]>(bytes);
  merged.run->bytes = merged.run->owned.get();
  merged.run->size = bytes;
  merged.slab = kOwnMemory;
  memory_used_ += bytes;  // the merged runs count until their blocks are given back
  std::shared_ptr<kept_run> result = merged.run;
  pool_->submit([this, runs, result, records] {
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
    {
      std::lock_guard<std::mutex> lock(sorted_mutex_);
      result->out_of_memory = out_of_memory;
      result->sorted = true;
    }
    sorted_cv_.notify_all();
  });
  groups_.erase(groups_.begin() + static_cast<long>(from), groups_.end());
  groups_.push_back(std::move(merged));
}

// Gives back the blocks of the runs merged into g (whose merge is done).
void total_order_schedule::give_back_merged(group& g) {
  if (g.merged_slabs.empty()) return;
  for (const size_t index : g.merged_slabs) --slabs_[index].live;
  g.merged_slabs.clear();
  memory_used_ -= std::min<uint64_t>(memory_used_, g.run->size);  // the merged runs held as much
}

// The same for every group whose merge on the pool is done.
void total_order_schedule::collect_merged_slabs() {
  for (group& g : groups_)
    if (!g.in_file && !g.merged_slabs.empty() && sorted(g)) give_back_merged(g);
}

void total_order_schedule::open_sources(size_t from, size_t to, std::vector<run_source>& sources) {
  size_t files = 0;
  for (size_t k = from; k < to; ++k) files += groups_[k].in_file ? 1 : 0;
  const size_t block =
      files == 0 ? 0
                 : std::clamp<size_t>(static_cast<size_t>(budget_ / (2 * files)), kLeastBlock, kMostBlock);
  sources.clear();
  sources.reserve(to - from);
  for (size_t k = from; k < to; ++k) {
    const group& g = groups_[k];
    if (g.in_file) {
      sources.emplace_back(files_, g.file, files_.size(g.file), block);
    } else {
      sources.emplace_back(g.run->begin(), g.run->end());
    }
  }
}

bool total_order_schedule::merge_groups(size_t from, size_t to,
                                        const std::function<bool(const uint8_t*)>& sink) {
  bool in_memory = true;
  uint64_t bytes = 0;
  for (size_t k = from; k < to; ++k) {
    in_memory = in_memory && !groups_[k].in_file;
    if (!groups_[k].in_file) bytes += groups_[k].run->size;
  }
  // In parts on the pool when it pays: a small merge is over before the
  // parts would be cut (and the pool's wait would hold up the sorting of
  // passes still in flight).
  if (in_memory && pool_->threads() > 0 && bytes >= kLeastParallelMerge) {
    std::vector<const kept_run*> runs;
    for (size_t k = from; k < to; ++k) runs.push_back(groups_[k].run.get());
    const kept_merge_end end = merge_kept_runs(settings_, plan_, runs, *pool_, sink);
    if (end == kept_merge_end::out_of_memory) return fail_below(status::kNoMergeMemory);
    return end == kept_merge_end::done;
  }
  std::vector<run_source> sources;
  open_sources(from, to, sources);
  return merge_runs(settings_, plan_, sources, sink) || fail_below(first_failure(sources));
}

bool total_order_schedule::release_groups(size_t from, size_t to) {
  for (size_t k = from; k < to; ++k) {
    group& g = groups_[k];
    if (g.in_file && !files_.remove(g.file)) return fail_below(files_.failure());
    if (!g.in_file && g.run && g.run->out_of_memory) memory_failed_ = true;
    if (!g.in_file && g.run) {
      give_back_merged(g);
      memory_used_ -= std::min<uint64_t>(memory_used_, g.run->size);
      if (g.slab != kOwnMemory) --slabs_[g.slab].live;
      if (g.run->owned) retired_.push_back(std::move(g.run));
    }
    g.run.reset();
  }
  return true;
}

bool total_order_schedule::merge_groups_to_file(size_t from, size_t to, group& result) {
  spill_files::id file = 0;
  if (!files_.create(file)) return fail_below(files_.failure());
  block_writer writer(
      std::clamp<size_t>(static_cast<size_t>(budget_ / 8), kLeastWriteBuffer, kMostWriteBuffer),
      [&](const uint8_t* bytes, size_t n) { return files_.append(file, bytes, n); });
  if (!merge_groups(from, to, [&](const uint8_t* record) { return writer.put(record); }) || !writer.flush())
    return fail_below(files_.failure());
  result.first_pass = groups_[from].first_pass;
  result.end_pass = groups_[to - 1].end_pass;
  result.in_file = true;
  result.file = file;
  result.run.reset();
  return release_groups(from, to);
}

// The runs in memory (the last groups) that are sorted already go to
// temporary files (at least the oldest, which is waited for): those of
// passes the cascade has merged into its string 1 together, the others one
// by one (the cascade may still need them as strings of their own). The
// runs still being sorted stay, so that the workers go on meanwhile.
bool total_order_schedule::spill() {
  size_t first = groups_.size();
  while (first > 0 && !groups_[first - 1].in_file) --first;
  {
    std::unique_lock<std::mutex> lock(sorted_mutex_);
    sorted_cv_.wait(lock, [&] { return groups_[first].run->sorted; });
  }
  size_t end = first + 1;
  while (end < groups_.size() && sorted(groups_[end])) ++end;
  // A run whose sort ran out of memory holds no records to write.
  if (ran_out_of_memory()) return fail(status_, status::kNoMergeMemory);
  size_t merged = first;
  while (merged < end && groups_[merged].end_pass <= merged_passes_) ++merged;
  std::vector<group> spilled(groups_.begin(), groups_.begin() + static_cast<long>(first));
  if (merged > first) {
    group g;
    if (!merge_groups_to_file(first, merged, g)) return false;
    g.level = 1;
    spilled.push_back(std::move(g));
  }
  for (size_t k = merged; k < end; ++k) {
    group g;
    if (!merge_groups_to_file(k, k + 1, g)) return false;
    g.level = 1;
    spilled.push_back(std::move(g));
  }
  spilled.insert(spilled.end(), groups_.begin() + static_cast<long>(end), groups_.end());
  groups_ = std::move(spilled);
  return consolidate();
}

// fan_in consecutive files of one level, all of passes that the cascade
// has merged, become one file of the next level.
bool total_order_schedule::consolidate() {
  for (;;) {
    size_t end = 0;
    while (end < groups_.size() && groups_[end].in_file && groups_[end].end_pass <= merged_passes_) ++end;
    if (end == 0) return true;
    const uint32_t level = groups_[end - 1].level;
    size_t begin = end - 1;
    while (begin > 0 && groups_[begin - 1].level == level) --begin;
    if (end - begin < fan_in_) return true;
    group g;
    if (!merge_groups_to_file(begin, end, g)) return false;
    g.level = level + 1;
    groups_.erase(groups_.begin() + static_cast<long>(begin), groups_.begin() + static_cast<long>(end));
    groups_.insert(groups_.begin() + static_cast<long>(begin), std::move(g));
  }
}

bool total_order_schedule::write_work_file(const work_file_name& name, size_t from, size_t to) {
  dos::file_handle file;
  if (!file.create(run_.dos, name.data())) return fail(status_, status::kCreateDestination);
  block_writer writer(kLeastWriteBuffer, [&](const uint8_t* bytes, size_t n) {
    size_t written = 0;
    if (!run_.dos.write_large(file.get(), bytes, n, written) || written != n)
      return fail(status_, status::kWriteOutput);
    return true;
  });
  if (!merge_groups(from, to, [&](const uint8_t* record) { return writer.put(record); })) return false;
  if (!writer.flush()) return false;
  if (!file.close()) return fail(status_, status::kCloseDestination);
  return true;
}

// Writes the work files the cascade would have now: string 1 from the
// passes of its intermediate merges, then one string per later pass.
bool total_order_schedule::hand_over() {
  handed_over_ = true;
  pool_->wait();
  // A run whose sort ran out of memory holds no records to write.
  if (ran_out_of_memory()) return fail(status_, status::kNoMergeMemory);
  uint16_t strings = 0;
  size_t k = 0;
  if (merged_passes_ > 0) {
    while (k < groups_.size() && groups_[k].end_pass <= merged_passes_) ++k;
    if (!write_work_file(name_string(settings_, strings++), 0, k)) return false;
  }
  for (; k < groups_.size(); ++k)
    if (!write_work_file(name_string(settings_, strings++), k, k + 1)) return false;
  work_.count = strings;
  groups_.clear();
  files_.discard_all();
  memory_used_ = 0;
  reuse_slabs();
  passes_ = 0;
  return true;
}

bool total_order_schedule::finish() {
  if (handed_over_) return cascade_.finish();
  return passes_ == 0 || final_merge();
}

bool total_order_schedule::final_merge() {
  pool_->wait();
  if (ran_out_of_memory()) return fail(status_, status::kNoMergeMemory);
  if (kWorkRecordPrefix + static_cast<uint32_t>(longest_) > cascade_block_size(area_, strings_))
    return hand_over() && cascade_.merge(merge_kind::final);
  out_.restart_count();
  const bool ok = merge_into_output() && release_groups(0, groups_.size());
  if (!ok) out_.reset();
  groups_.clear();
  return ok;
}

// The merge of every group into the output file, which it creates, fills,
// finishes and closes.
bool total_order_schedule::merge_into_output() {
  const auto sink = [this](const uint8_t* record) {
    return out_.put_work_record(record, status::kMergedRecordExceedsBuffer);
  };
  bool in_memory = true;
  for (const group& g : groups_) in_memory = in_memory && !g.in_file;
  // As in the cascade, the files to merge are opened before the output
  // file is created.
  std::vector<run_source> sources;
  if (!in_memory) open_sources(0, groups_.size(), sources);
  if (!out_.create(output_file_name(run_.request).data(), destination_kind::output_file)) return false;
  const bool merged = in_memory
                          ? merge_groups(0, groups_.size(), sink)
                          : merge_runs(settings_, plan_, sources, sink) || fail_below(first_failure(sources));
  return merged && out_.flush() && out_.finish(input_.ended_with_marker) &&
         out_.close(status::kCloseMergeDestination);
}

}  // namespace engine
