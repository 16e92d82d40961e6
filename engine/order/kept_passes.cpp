#include "engine/order/kept_passes.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/status_codes.h"
#include "engine/order/cascade_merge.h"
#include "engine/order/parallel_merge.h"
#include "engine/order/sort_pass.h"
#include "engine/order/weak_order.h"
#include "engine/own_names.h"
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
}

}  // namespace

bool merges_by_total_order(const run_options& options, const run_settings& settings) {
  return options.merge == merge_schedule::by_total_order && settings.marks.given(kStmtSort) &&
         !settings.marks.given(kStmtPaus) && comparison_is_weak_order(settings);
}

kept_passes::kept_passes(const run_context& run, const run_settings& settings, const sort_area& area,
                         work_claim& claim, run_status& status)
    : run_(run),
      settings_(settings),
      area_(area),
      status_(status),
      plan_(settings),
      files_(run, settings, claim, status),
      budget_(std::max(run.options.memory_bytes, kLeastBudget)),
      fan_in_(
          static_cast<uint32_t>(std::clamp<uint64_t>(budget_ / (2 * kLeastBlock), kLeastFanIn, kMostFanIn))) {
  const unsigned workers = run.options.threads > 1 ? run.options.threads - 1u : 0u;
  pool_ = std::make_unique<worker_pool>(workers);
  slots_ = std::make_unique<std::counting_semaphore<1024>>(
      static_cast<ptrdiff_t>(std::min(2u * workers + 1u, 1024u)));
}

kept_passes::~kept_passes() {
  // The threads go first: memory given back while they live costs every
  // one of them a stop.
  pool_.reset();
  retired_.clear();
  files_.discard_all();
}

// Runs live in large blocks, handed out front to back; a block whose runs
// have all gone (to a temporary file, or to the cascade) is used again from
// its start.
uint8_t* kept_passes::allocate_run(size_t bytes, size_t& slab_index) {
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

void kept_passes::reuse_slabs() {
  for (slab& s : slabs_) {
    s.used = 0;
    s.live = 0;
  }
  slab_in_use_ = 0;
}

// The block size of the cascade's merge of `strings` strings.
uint32_t kept_passes::merge_block_size(uint32_t strings) const {
  if (strings == 0) return kMaxPartBytes;
  const uint32_t share = area_.chunk_bytes() / kParagraphBytes / strings;
  return std::min<uint32_t>(share, kMaxPartParagraphs) * kParagraphBytes;
}

bool kept_passes::fail_if_out_of_memory() {
  if (out_of_memory_) fail(status_, status::kNoMergeMemory);
  return false;
}

bool kept_passes::sorted(const group& g) {
  std::lock_guard<std::mutex> lock(sorted_mutex_);
  return g.run->sorted;
}

std::unique_ptr<uint8_t[]> kept_passes::take_image() {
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

void kept_passes::give_back(std::unique_ptr<uint8_t[]> image) {
  std::lock_guard<std::mutex> lock(images_mutex_);
  images_.push_back(std::move(image));
}

void kept_passes::dispatch(const pass_records& pass, uint32_t extent, size_t run_bytes,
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
    try {
      sort_copy(settings_, image, extent, count, first_segment, *run);
    } catch (const std::bad_alloc&) {
      out_of_memory_ = true;  // the run is signalled sorted all the same, so that no one waits for it
    }
    {
      std::lock_guard<std::mutex> lock(sorted_mutex_);
      run->sorted = true;
    }
    sorted_cv_.notify_all();
    give_back(std::unique_ptr<uint8_t[]>(image));
    slots_->release();
  });
}

kept_passes::outcome kept_passes::keep(const pass_records& pass, bool input_exhausted, work_file_set& work,
                                       destination& out, bool input_ended_with_marker) {
  if (out_of_memory_) return fail(status_, status::kNoMergeMemory), outcome::failed;
  const uint16_t count = pass.count();
  if (count == 0) return outcome::kept;  // the cascade writes no work file for it
  collect_merged_slabs();
  const uint16_t first_segment = area_.chunks[0].segment;
  uint32_t extent = 0;
  size_t run_bytes = 0;
  uint16_t longest = 0;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* d = descriptor_at(area_, i);
    const uint16_t n = d_length(d);
    const uint32_t end =
        (static_cast<uint32_t>(static_cast<uint16_t>(d_segment(d) - first_segment)) << 4) + d_offset(d) + n;
    extent = std::max(extent, end);
    run_bytes += kWorkRecordPrefix + static_cast<size_t>(n);
    longest = std::max(longest, n);
  }
  // A record that does not fit the output buffer with its prefix: writing
  // this pass to its work file fails; the cascade shows how.
  if (kWorkRecordPrefix + static_cast<uint32_t>(longest) > area_.output_buffer_size)
    return hand_over(work) ? outcome::cascade_now : outcome::failed;

  // memory_used_ is not 0 while runs are in memory (none is empty).
  if (memory_used_ > 0 && memory_used_ + run_bytes > budget_ && !spill()) return outcome::failed;

  group g;
  g.first_pass = passes_;
  g.end_pass = passes_ + 1;
  g.run = std::make_shared<kept_run>();
  g.run->bytes = allocate_run(run_bytes, g.slab);
  dispatch(pass, extent, run_bytes, g.run);
  groups_.push_back(std::move(g));
  ++passes_;
  memory_used_ += run_bytes;
  status_.records_written += count;
  longest_ = std::max(longest_, longest);

  ++strings_;
  if (strings_ >= kMaxWorkFiles && !input_exhausted) {
    if (kWorkRecordPrefix + static_cast<uint32_t>(longest_) > merge_block_size(kMaxWorkFiles)) {
      if (!hand_over(work)) return outcome::failed;
      if (!merge_work_files(run_, settings_, area_, work, merge_kind::intermediate, out,
                            input_ended_with_marker, status_))
        return outcome::failed;
      return outcome::cascade_next;
    }
    strings_ = 1;
    const uint32_t stretch = merged_passes_;
    merged_passes_ = passes_;
    merge_segment_in_memory(stretch);
  }
  return outcome::kept;
}

// The runs of passes [first_pass, merged_passes_), all in memory, become
// one run, merged on the pool behind their sorts (the pool takes tasks in
// order, so the merge waits at most for sorts that are running).
void kept_passes::merge_segment_in_memory(uint32_t first_pass) {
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
    try {
      std::vector<run_source> sources;
      sources.reserve(runs.size());
      for (const auto& r : runs) sources.emplace_back(r->begin(), r->end());
      result->marks.reserve(records / kept_run::kMarkEvery + 1);
      uint8_t* at = result->bytes;
      uint32_t count = 0;
      merge_runs(settings_, plan_, sources, [&](const uint8_t* record) {
        if (count % kept_run::kMarkEvery == 0)
          result->marks.push_back(static_cast<uint32_t>(at - result->bytes));
        const size_t n = work_record_size(record);
        std::memcpy(at, record, n);
        at += n;
        ++count;
        return true;
      });
      result->records = count;
    } catch (const std::bad_alloc&) {
      out_of_memory_ = true;
    }
    {
      std::lock_guard<std::mutex> lock(sorted_mutex_);
      result->sorted = true;
    }
    sorted_cv_.notify_all();
  });
  groups_.erase(groups_.begin() + static_cast<long>(from), groups_.end());
  groups_.push_back(std::move(merged));
}

// Gives back the blocks of the runs merged into g (whose merge is done).
void kept_passes::give_back_merged(group& g) {
  if (g.merged_slabs.empty()) return;
  for (const size_t index : g.merged_slabs) --slabs_[index].live;
  g.merged_slabs.clear();
  memory_used_ -= std::min<uint64_t>(memory_used_, g.run->size);  // the merged runs held as much
}

// The same for every group whose merge on the pool is done.
void kept_passes::collect_merged_slabs() {
  for (group& g : groups_)
    if (!g.in_file && !g.merged_slabs.empty() && sorted(g)) give_back_merged(g);
}

bool kept_passes::open_sources(size_t from, size_t to, std::vector<run_source>& sources) {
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
  return true;
}

bool kept_passes::merge_groups(size_t from, size_t to, const std::function<bool(const uint8_t*)>& sink) {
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
    return merge_kept_runs(settings_, plan_, runs, *pool_, out_of_memory_, sink) || fail_if_out_of_memory();
  }
  std::vector<run_source> sources;
  if (!open_sources(from, to, sources)) return false;
  return merge_runs(settings_, plan_, sources, sink);
}

bool kept_passes::release_groups(size_t from, size_t to) {
  for (size_t k = from; k < to; ++k) {
    group& g = groups_[k];
    if (g.in_file && !files_.remove(g.file)) return false;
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

bool kept_passes::merge_groups_to_file(size_t from, size_t to, group& result) {
  spill_files::id file = 0;
  if (!files_.create(file)) return false;
  block_writer writer(
      std::clamp<size_t>(static_cast<size_t>(budget_ / 8), kLeastWriteBuffer, kMostWriteBuffer),
      [&](const uint8_t* bytes, size_t n) { return files_.append(file, bytes, n); });
  if (!merge_groups(from, to, [&](const uint8_t* record) { return writer.put(record); })) return false;
  if (!writer.flush()) return false;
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
bool kept_passes::spill() {
  size_t first = groups_.size();
  while (first > 0 && !groups_[first - 1].in_file) --first;
  {
    std::unique_lock<std::mutex> lock(sorted_mutex_);
    sorted_cv_.wait(lock, [&] { return groups_[first].run->sorted; });
  }
  size_t end = first + 1;
  while (end < groups_.size() && sorted(groups_[end])) ++end;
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
bool kept_passes::consolidate() {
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

bool kept_passes::write_work_file(const file_name& name, size_t from, size_t to) {
  dos::file_handle file;
  if (!create_own_file(run_.dos, name.data(), file, status_, status::kCreateDestination)) return false;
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
bool kept_passes::hand_over(work_file_set& work) {
  pool_->wait();
  uint16_t strings = 0;
  size_t k = 0;
  if (merged_passes_ > 0) {
    while (k < groups_.size() && groups_[k].end_pass <= merged_passes_) ++k;
    if (!write_work_file(name_string(settings_, strings++), 0, k)) return false;
  }
  for (; k < groups_.size(); ++k)
    if (!write_work_file(name_string(settings_, strings++), k, k + 1)) return false;
  work.count = strings;
  groups_.clear();
  files_.discard_all();
  memory_used_ = 0;
  reuse_slabs();
  passes_ = 0;
  return true;
}

bool kept_passes::final_merge(destination& out, bool input_ended_with_marker, work_file_set& work) {
  pool_->wait();
  if (out_of_memory_) return fail(status_, status::kNoMergeMemory);
  if (kWorkRecordPrefix + static_cast<uint32_t>(longest_) > merge_block_size(strings_)) {
    if (!hand_over(work)) return false;
    return merge_work_files(run_, settings_, area_, work, merge_kind::final, out, input_ended_with_marker,
                            status_);
  }
  status_.records_written = 0;
  const auto sink = [&](const uint8_t* record) {
    return out.put_work_record(record, status::kMergedRecordExceedsBuffer);
  };
  bool in_memory = true;
  for (const group& g : groups_) in_memory = in_memory && !g.in_file;
  // As in the cascade, the files to merge are opened before the output
  // file is created.
  std::vector<run_source> sources;
  bool ok =
      (in_memory || open_sources(0, groups_.size(), sources)) &&
      out.create(output_file_name(run_.request).data(), destination_kind::output_file) &&
      (in_memory ? merge_groups(0, groups_.size(), sink) : merge_runs(settings_, plan_, sources, sink)) &&
      out.flush() && out.finish(input_ended_with_marker) && out.close(status::kCloseMergeDestination) &&
      release_groups(0, groups_.size());
  if (!ok) out.reset();
  groups_.clear();
  return ok;
}

}  // namespace engine
