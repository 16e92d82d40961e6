#include "engine/order/total_order_schedule.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "engine/core/merge_progress.h"
#include "engine/core/status_codes.h"
#include "engine/order/block_writer.h"
#include "engine/order/cascade_merge.h"
#include "engine/order/file_merge.h"
#include "engine/order/hand_over.h"
#include "engine/order/loser_tree.h"
#include "engine/order/merge_relay.h"
#include "engine/order/parallel_merge.h"
#include "engine/order/work_form.h"
#include "engine/output/record_form.h"
#include "engine/records/weak_order.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace engine {

namespace {

constexpr uint64_t kLeastParallelMerge = uint64_t{32} << 20;
// Blocks from this size on get mappings of their own (see the constructor).
constexpr size_t kOwnMappings = size_t{1} << 20;

// What a pass in the sort area needs as a kept run.
struct pass_shape {
  uint16_t count = 0;
  size_t record_bytes = 0;  // bytes of its records
  uint16_t longest = 0;     // its longest record

  // Bytes of the run in the form of `prefix`.
  size_t run_bytes(uint16_t prefix) const { return record_bytes + size_t{count} * prefix; }
};

pass_shape shape_of(const sort_area& area, uint16_t count) {
  pass_shape shape;
  shape.count = count;
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t n = d_length(descriptor_at(area, i));
    shape.record_bytes += n;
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
      claim_(parts.claim),
      status_(parts.status),
      cascade_(parts),
      plan_(parts.settings),
      policy_(parts.run.options.memory_bytes, parts.run.options.open_file_room),
      files_(parts.run, parts.settings, parts.claim),
      budget_(policy_.budget()),
      prefix_(parts.settings.uses_rrn || parts.settings.uses_rba ? kWorkRecordPrefix : kShortRecordPrefix),
      memory_(policy_.run_block(), budget_, blocks_),
      sorter_(parts.settings, plan_, parts.area, blocks_,
              parts.run.options.threads > 1 ? parts.run.options.threads - 1u : 0u),
      merges_at_once_(policy_.file_merges_at_once(sorter_.threads())) {
#if defined(__GLIBC__)
  // What the budget counts must be what the process holds: blocks of a
  // megabyte or more (runs, merged parts) get mappings of their own, which
  // go back to the system when freed, instead of pieces of the threads'
  // heaps, which stay resident when freed. (Left alone, the C library
  // raises this threshold to the largest block freed so far.) The setting
  // is the process's, so only a program that asks for it gets it.
  if (parts.run.options.tune_process_allocator && parts.run.options.threads > 1)
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappings));
#endif
}

total_order_schedule::~total_order_schedule() {
  // The threads go first: memory given back while they live costs every
  // one of them a stop.
  sorter_.stop();
  files_.discard_all();
}

bool total_order_schedule::fail_on_memory() {
  return engine::fail_on_memory(status_, status::kNoMergeMemory, run_.options.memory_bytes,
                                memory_allowance(run_.options.threads), run_.options.threads, budget_.used());
}

bool total_order_schedule::fail_below(uint16_t code) {
  if (code != 0) fail(status_, code);
  return false;
}

bool total_order_schedule::fail_below(const run_status& failure) { return take_failure(status_, failure); }

bool total_order_schedule::ran_out_of_memory() {
  for (const kept_group& g : ledger_.groups())
    if (g.run() && sorter_.failed(*g.run())) memory_failed_ = true;
  return memory_failed_;
}

bool total_order_schedule::take(const pass_records& pass) {
  if (handed_over_) return cascade_.take(pass);
  // Nothing kept and the input read: the pass holds the whole input.
  if (input_.exhausted && ledger_.passes() == 0) {
    handed_over_ = true;
    sorter_.restore_area();
    return cascade_.take(pass);
  }
  if (ran_out_of_memory()) return fail_on_memory();
  const uint16_t count = pass.count();
  if (count == 0) {  // the cascade writes no work file for it
    cascade_.report_pass();
    return true;
  }
  collect_merged_blocks();
  // Merges into files that are done give their memory and files back;
  // the runs sorted since go to files too while memory is short.
  if (!collect_file_merges(false)) return false;
  if (spilled_ && policy_.spill_ahead(ledger_.memory_used()) && !start_spills()) return false;
  if (!consolidate()) return false;
  const pass_shape shape = shape_of(area_, count);
  // A record that does not fit the output buffer with its prefix: writing
  // this pass to its work file fails; the cascade shows how.
  if (kWorkRecordPrefix + static_cast<uint32_t>(shape.longest) > area_.output_buffer_size)
    return hand_over() && cascade_.take(pass);

  // (A spill may change the form, and with it the run's size.)
  if (policy_.over_budget(ledger_.memory_used(), shape.run_bytes(prefix_)) && !spill()) return false;

  kept_group::in_memory g;
  g.run = std::make_shared<kept_run>();
  // Room in the blocks, or a new block within the budget; else the runs
  // in memory go to temporary files (waiting for their sorts) until there
  // is room, or none is left in memory.
  while ((g.run->bytes = memory_.allocate(shape.run_bytes(prefix_), g.block,
                                          ledger_.first_in_memory() == ledger_.size() && !memory_on_way())) ==
         nullptr)
    if (!spill()) return false;
  g.run->prefix = prefix_;
  g.run->size = shape.run_bytes(prefix_);
  sorter_.sort(pass, g.run);
  ledger_.keep_pass(std::move(g));
  out_.count_kept(count);
  longest_ = std::max(longest_, shape.longest);
  return count_string();
}

// One more string of the cascade: after 30 (strings_at_once) with input
// left, the cascade would merge them into string 1.
bool total_order_schedule::count_string() {
  ledger_.count_string();
  const uint16_t at_once = strings_at_once(run_.options);
  if (ledger_.strings() >= at_once && !input_.exhausted) {
    // The cascade's intermediate merge would fail: it goes on from here.
    if (kWorkRecordPrefix + static_cast<uint32_t>(longest_) > cascade_block_size(area_, at_once)) {
      if (!hand_over() || !cascade_.merge(merge_kind::intermediate)) return false;
      cascade_.report_pass();
      return true;
    }
    const uint32_t stretch = ledger_.merged_passes();
    ledger_.merge_strings();
    merge_stretch_in_memory(stretch);
  }
  cascade_.report_pass();
  return true;
}

// The runs of passes [first_pass, merged passes), all in memory, become
// one run, merged on the pool behind their sorts (the pool takes tasks in
// order, so the merge waits at most for sorts that are running).
void total_order_schedule::merge_stretch_in_memory(uint32_t first_pass) {
  if (sorter_.threads() == 0) return;  // no thread to hide it behind
  const auto& groups = ledger_.groups();
  size_t from = groups.size();
  while (from > 0 && !groups[from - 1].is_file() && groups[from - 1].first_pass() >= first_pass) --from;
  const size_t to = groups.size();
  if (to - from < 2 || groups[from].first_pass() != first_pass) return;
  // In the short form a merged run tells each record's pass in a byte.
  if (prefix_ == kShortRecordPrefix && groups[to - 1].end_pass() - groups[from].first_pass() > 256) return;
  std::vector<std::shared_ptr<kept_run>> runs;
  size_t bytes = 0;
  uint32_t records = 0;
  kept_group::in_memory merged;
  for (size_t k = from; k < to; ++k) {
    const kept_group::in_memory& g = groups[k].kept();
    runs.push_back(g.run);
    bytes += g.run->size;
    records += static_cast<uint32_t>(kMaxPassRecords);  // at most; only for the reserve
    merged.merged_blocks.push_back(g.block);
  }
  // Input and result are in memory at once: without room for the result
  // the passes stay as they are (a spill merges them into one file). The
  // empty blocks of the runs merged before go to the pool first.
  memory_.free_empty();
  if (!budget_.try_take(bytes)) return;
  // A merged run lives to the end of the run: memory of its own, so that
  // the blocks of the short-lived pass runs empty out and serve again. Its
  // span ends with its bytes; the blocks it is made of come from the pool,
  // mostly those that the merges before emptied.
  merged.run = std::make_shared<kept_run>();
  merged.run->prefix = prefix_;
  merged.run->hold = memory_hold(budget_, bytes);
  merged.run->span = dos::pool_span::exact(blocks_, bytes);
  merged.run->bytes = merged.run->span.get();
  merged.run->size = bytes;
  merged.block = run_memory::kOwnMemory;
  ledger_.count_memory(bytes);  // the merged runs count until their blocks are given back
  sorter_.merge(std::move(runs), merged.run, records);
  const uint32_t begin = groups[from].first_pass();
  const uint32_t end = groups[to - 1].end_pass();
  ledger_.replace(from, to, kept_group::memory(begin, end, std::move(merged)));
}

// Gives back the blocks of the runs merged into g (whose merge is done).
void total_order_schedule::give_back_merged(kept_group::in_memory& g) {
  if (g.merged_blocks.empty()) return;
  for (const size_t block : g.merged_blocks) memory_.release(block);
  g.merged_blocks.clear();
  ledger_.uncount_memory(g.run->size);  // the merged runs held as much
}

// The same for every group whose merge on the pool is done.
void total_order_schedule::collect_merged_blocks() {
  for (size_t k = ledger_.first_in_memory(); k < ledger_.size(); ++k) {
    kept_group::in_memory& g = ledger_.group(k).kept();
    if (!g.merged_blocks.empty() && sorter_.sorted(*g.run)) give_back_merged(g);
  }
}

// The read blocks of the files share what the budget has left, held in
// blocks.
void total_order_schedule::open_sources(size_t from, size_t to, std::vector<run_source>& sources,
                                        memory_hold& blocks, bool through_channels) {
  size_t files = 0;
  for (size_t k = from; k < to; ++k) files += ledger_.group(k).is_file() ? 1 : 0;
  const size_t block = policy_.read_block(files, budget_.room());
  budget_.take(uint64_t{block} * files);
  blocks = memory_hold(budget_, uint64_t{block} * files);
  sources.clear();
  sources.reserve(to - from);
  for (size_t k = from; k < to; ++k) {
    const kept_group& g = ledger_.group(k);
    if (g.is_file()) {
      const spill_files::id file = g.stored().file;
      dos::file_channel* const channel = through_channels ? files_.channel(file) : nullptr;
      if (channel != nullptr) sources.emplace_back(*channel, files_.size(file), block);
      else sources.emplace_back(files_, file, files_.size(file), block);
    } else {
      sources.emplace_back(g.run()->begin(), g.run()->end(), g.run()->prefix);
    }
  }
}

bool total_order_schedule::merge_groups(size_t from, size_t to, const record_sink& sink) {
  bool in_memory = true;
  uint64_t bytes = 0;
  for (size_t k = from; k < to; ++k) {
    const kept_group& g = ledger_.group(k);
    in_memory = in_memory && !g.is_file();
    if (!g.is_file()) bytes += work_form_size(*g.run());
  }
  // In parts on the pool when it pays: a small merge is over before the
  // parts would be cut (and the pool's wait would hold up the sorting of
  // passes still in flight).
  if (in_memory && sorter_.threads() > 0 && bytes >= kLeastParallelMerge) {
    std::vector<const kept_run*> runs;
    for (size_t k = from; k < to; ++k) runs.push_back(ledger_.group(k).run().get());
    const kept_merge_end end =
        merge_kept_runs(settings_, plan_, runs, sorter_.pool(), blocks_, budget_, kPartCopiesOverdraft, sink);
    if (end == kept_merge_end::out_of_memory) return fail_on_memory();
    return end == kept_merge_end::done;
  }
  std::vector<run_source> sources;
  memory_hold blocks;
  open_sources(from, to, sources, blocks);
  return merge_runs(settings_, plan_, sources, sink) || fail_below(first_failure(sources));
}

// The groups' files are removed and their runs' memory given back; the
// caller then replaces or clears them in the ledger.
bool total_order_schedule::release_groups(size_t from, size_t to) {
  for (size_t k = from; k < to; ++k)
    if (!release_group(ledger_.group(k))) return false;
  return true;
}

bool total_order_schedule::release_group(kept_group& g) {
  if (g.is_file()) return files_.remove(g.stored().file) || fail_below(files_.failure());
  kept_group::in_memory& m = g.kept();
  if (m.run == nullptr) return true;  // released before
  if (m.run->out_of_memory) memory_failed_ = true;
  give_back_merged(m);
  ledger_.uncount_memory(m.run->size);
  if (m.block != run_memory::kOwnMemory) memory_.release(m.block);
  m.run.reset();
  return true;
}

// Groups [from, to) become the temporary file `file` (new and empty) of
// the given level, merged here on the run's thread.
bool total_order_schedule::merge_groups_to_file(spill_files::id file, size_t from, size_t to,
                                                uint32_t level) {
  block_writer writer(policy_.write_buffer(),
                      [&](const uint8_t* bytes, size_t n) { return files_.append(file, bytes, n); });
  if (!merge_groups(from, to, [&](const uint8_t* record) { return writer.put(record); }) || !writer.flush())
    return fail_below(files_.failure());
  const uint32_t begin = ledger_.group(from).first_pass();
  const uint32_t end = ledger_.group(to - 1).end_pass();
  if (!release_groups(from, to)) return false;
  ledger_.replace(from, to, kept_group::file(begin, end, {file, level}));
  return true;
}

// Groups [from, to) become one temporary file of the given level, merged
// on a worker through the files' channels (file_merge.h); in the ledger
// the file takes their place at once, busy until the merge is settled. The
// runs and files it reads stay the task's, and their memory counted,
// until then. Without channels the merge runs here.
bool total_order_schedule::start_file_merge(size_t from, size_t to, uint32_t level) {
  spill_files::id file = 0;
  if (!files_.create(file)) return fail_below(files_.failure());
  dos::file_channel* const output = files_.channel(file);
  bool channels = output != nullptr;
  for (size_t k = from; k < to && channels; ++k)
    if (ledger_.group(k).is_file()) channels = files_.channel(ledger_.group(k).stored().file) != nullptr;
  if (!channels) return merge_groups_to_file(file, from, to, level);

  auto task = std::make_shared<file_merge_task>();
  file_merge_on_way m;
  m.task = task;
  m.file = file;
  size_t inputs_in_files = 0;
  for (size_t k = from; k < to; ++k) {
    const kept_group& g = ledger_.group(k);
    m.inputs.push_back(g);
    if (g.is_file()) {
      const spill_files::id in = g.stored().file;
      task->inputs.push_back({nullptr, files_.channel(in), files_.size(in)});
      ++inputs_in_files;
    } else {
      task->inputs.push_back({g.run(), nullptr, 0});
      m.from_memory = true;
    }
  }
  if (inputs_in_files > 0) {
    task->read_block = policy_.read_block_at_once(inputs_in_files, merges_at_once_, budget_.room());
    const uint64_t bytes = uint64_t{task->read_block} * inputs_in_files;
    budget_.take(bytes);
    task->blocks = memory_hold(budget_, bytes);
    m.reads_files = true;
  }
  task->write_buffer = policy_.write_buffer();
  task->output = output;
  const uint32_t begin = ledger_.group(from).first_pass();
  const uint32_t end = ledger_.group(to - 1).end_pass();
  ledger_.replace(from, to, kept_group::file(begin, end, {file, level}));
  on_way_.push_back(std::move(m));
  const bool trim = sorter_.threads() > 0 && inputs_in_files > 0;
  sorter_.pool().submit(
      [this, task, trim] {
        run_file_merge(settings_, plan_, *task);
        task->blocks.reset();
        task->inputs.clear();
#if defined(__GLIBC__)
        // The read blocks came from the worker's own heap, which would
        // keep their pages to the end of the run (each worker those of
        // the largest merge it made, beyond what the budget and the
        // allowance count): they go back now. Trimming changes no
        // setting of the allocator, so a library run does it too.
        if (trim) malloc_trim(0);
#endif
        tracker_.mark_done(*task);
      },
      worker_pool::task_length::long_task);
  return true;
}

// A merge that is done: a failure becomes the run's status; else the file
// has its size, and what it read is given back.
bool total_order_schedule::settle_file_merge(file_merge_on_way& m) {
  const file_merge_task& task = *m.task;
  if (task.failure == status::kWriteOutput) {
    files_.write_failed(m.file, task.error);
    return fail_below(files_.failure());
  }
  if (task.failure != 0) return fail_below(task.failure);
  files_.wrote(m.file, task.written);
  for (kept_group& g : m.inputs)
    if (!release_group(g)) return false;
  return true;
}

// Settles the merges that are done, or (wait) all of them; or, with only
// memory, those that read runs in memory.
bool total_order_schedule::collect_file_merges(bool wait, bool only_memory) {
  for (size_t k = 0; k < on_way_.size();) {
    file_merge_on_way& m = on_way_[k];
    if (only_memory && !m.from_memory) {
      ++k;
      continue;
    }
    if (!wait && !tracker_.done(*m.task)) {
      ++k;
      continue;
    }
    tracker_.wait(*m.task);
    file_merge_on_way done = std::move(m);
    on_way_.erase(on_way_.begin() + static_cast<long>(k));
    if (!settle_file_merge(done)) return false;
  }
  return true;
}

bool total_order_schedule::memory_on_way() const {
  for (const file_merge_on_way& m : on_way_)
    if (m.from_memory) return true;
  return false;
}

bool total_order_schedule::is_busy(const kept_group& g) const {
  if (!g.is_file()) return false;
  for (const file_merge_on_way& m : on_way_)
    if (m.file == g.stored().file) return true;
  return false;
}

// The runs in memory (the last groups) that are sorted already go to
// temporary files on the workers, grouped as the spill policy says: the
// runs within string 1 become one file, each later one a file of its own
// (every replacement keeps the groups behind it in place). The runs still
// being sorted stay, so that the workers go on meanwhile.
bool total_order_schedule::start_spills() {
  const size_t first = ledger_.first_in_memory();
  size_t end = first;
  while (end < ledger_.size() && sorter_.sorted(*ledger_.group(end).run())) ++end;
  if (end == first) return true;
  // A run whose sort ran out of memory holds no records to write.
  if (ran_out_of_memory()) return fail_on_memory();
  const size_t merged = policy_.merged_end(ledger_.groups(), first, end, ledger_.merged_passes());
  size_t next = first;
  if (merged > first) {
    if (!start_file_merge(first, merged, 1)) return false;
    end -= merged - first - 1;
    ++next;
  }
  for (; next < end; ++next)
    if (!start_file_merge(next, next + 1, 1)) return false;
  return true;
}

// Memory is short: every sorted run goes to a temporary file (at least
// the oldest, which is waited for), and the run's thread waits until
// their memory (and that of the runs already on their way) is back.
bool total_order_schedule::spill() {
  if (!to_work_form()) return false;
  spilled_ = true;
  const size_t first = ledger_.first_in_memory();
  if (first < ledger_.size() && !memory_on_way()) sorter_.wait_sorted(*ledger_.group(first).run());
  if (!start_spills() || !collect_file_merges(true, true)) return false;
  return consolidate();
}

// Every fan_in files of one level become one of the next, on the workers,
// so many at once as the policy says; with too many files open the run's
// thread waits for merges on their way until the files can be merged.
bool total_order_schedule::consolidate() {
  size_t begin = 0;
  size_t end = 0;
  const spill_policy::busy_file busy = [this](const kept_group& g) { return is_busy(g); };
  for (;;) {
    if (!collect_file_merges(false)) return false;
    unsigned reading = 0;
    for (const file_merge_on_way& m : on_way_) reading += m.reads_files ? 1 : 0;
    if (reading < merges_at_once_ &&
        policy_.next_consolidation(ledger_.groups(), ledger_.merged_passes(), begin, end, busy)) {
      if (!start_file_merge(begin, end, ledger_.group(end - 1).stored().level + 1)) return false;
      continue;
    }
    if (on_way_.empty() || !policy_.too_many_files(ledger_.groups())) return true;
    tracker_.wait(*on_way_.front().task);
  }
}

// The runs in memory in the short form are laid down again in the
// work-file form, one after the other, each in memory of its own (beyond
// the budget for as long as the spill or the hand-over that follows
// takes), and every later pass is kept in that form: temporary files and
// the cascade's work files hold work records.
bool total_order_schedule::to_work_form() {
  if (prefix_ == kWorkRecordPrefix) return true;
  prefix_ = kWorkRecordPrefix;
  sorter_.wait();
  if (ran_out_of_memory()) return fail_on_memory();
  collect_merged_blocks();
  for (size_t k = 0; k < ledger_.size(); ++k) {
    kept_group::in_memory& g = ledger_.group(k).kept();
    assert(g.run && g.merged_blocks.empty());
    const size_t bytes = work_form_size(*g.run);
    auto full = std::make_shared<kept_run>();
    try {
      full->span = dos::pool_span::exact(blocks_, bytes);
      full->bytes = full->span.get();
      lay_down_work_form(*g.run, *full);
    } catch (const std::bad_alloc&) {
      return fail_on_memory();
    }
    budget_.take(bytes);
    full->hold = memory_hold(budget_, bytes);
    full->sorted = true;
    ledger_.count_memory(bytes);
    ledger_.uncount_memory(g.run->size);
    if (g.block != run_memory::kOwnMemory) memory_.release(g.block);
    g.block = run_memory::kOwnMemory;
    g.run = std::move(full);
    // A block whose runs are all laid down again goes back at once, so that
    // the runs are held about once, not in both forms.
    memory_.free_empty();
  }
  return true;
}

bool total_order_schedule::hand_over() {
  handed_over_ = true;
  sorter_.restore_area();
  // A run whose sort ran out of memory holds no records to write.
  if (ran_out_of_memory()) return fail_on_memory();
  if (!to_work_form() || !collect_file_merges(true)) return false;
  // The cascade's work files are the first of the run's set when nothing
  // went to a temporary file before.
  if (!ledger_.empty() && !claim_.ensure(status_)) return false;
  uint16_t failure = 0;
  const group_merge merge = [this](size_t from, size_t to, const record_sink& sink) {
    return merge_groups(from, to, sink);
  };
  if (!write_cascade_strings(run_, settings_, ledger_.groups(), ledger_.merged_passes(), merge, work_,
                             failure))
    return fail_below(failure);
  ledger_.hand_over();
  files_.discard_all();
  memory_.reuse_all();
  return true;
}

bool total_order_schedule::finish() {
  if (handed_over_) return cascade_.finish();
  sorter_.restore_area();  // the output is written through the area's own block
  // The blocks the passes were kept in before their stretch was merged
  // are of no more use, nor are those of the passes handed to the workers:
  // the pool gives them back, and the final merge takes what it needs.
  collect_merged_blocks();
  memory_.free_empty();
  blocks_.release_free();
  return ledger_.passes() == 0 || final_merge();
}

bool total_order_schedule::final_merge() {
  sorter_.wait();
  if (!collect_file_merges(true)) return false;
  if (ran_out_of_memory()) return fail_on_memory();
  if (kWorkRecordPrefix + static_cast<uint32_t>(longest_) > cascade_block_size(area_, ledger_.strings()))
    return hand_over() && cascade_.merge(merge_kind::final);
  const uint32_t to_write = out_.records_written();  // progress: of every record kept
  out_.restart_count();
  bool ok = merge_into_output(to_write);
  if (ok) {
    drop_file_contents();
    ok = release_groups(0, ledger_.size());
  }
  if (!ok) {
    fail_below(out_.failure());
    out_.reset();
  }
  ledger_.clear_groups();
  return ok;
}

// The temporary files the final merge has read give up their bytes on the
// workers, side by side, rather than one after the other as the run's
// thread closes them.
void total_order_schedule::drop_file_contents() {
  if (sorter_.threads() == 0) return;
  for (const kept_group& g : ledger_.groups()) {
    if (!g.is_file()) continue;
    dos::file_channel* const channel = files_.channel(g.stored().file);
    if (channel != nullptr)
      sorter_.pool().submit([channel] { channel->drop_contents(); }, worker_pool::task_length::long_task);
  }
  sorter_.wait();
}

// The merge of every group into the output file, which it creates, fills,
// finishes and closes.
bool total_order_schedule::merge_into_output(uint32_t to_write) {
  // Progress is heard from the sink, which runs on the run's own thread.
  const auto sink = [this, to_write](const uint8_t* record) {
    if (!out_.put_work_record(record, status::kMergedRecordExceedsBuffer, prefix_)) return false;
    if (out_.records_written() % kMergeProgressRecords == 0)
      report_merge_progress(run_.options, true, out_.records_written(), to_write);
    return true;
  };
  const bool in_memory = ledger_.first_in_memory() == 0;
  // As in the cascade, the files to merge are opened before the output
  // file is created.
  // (Runs in memory that are not merged into blocks are merged here, as
  // files are, record by record into the output buffer.)
  const bool in_parts = in_memory && formats_in_parts();
  const bool relayed = !in_parts && relays_final_merge();
  std::vector<run_source> sources;
  memory_hold blocks;
  if (!in_parts) open_sources(0, ledger_.size(), sources, blocks, relayed);
  if (!out_.create(output_file_name(run_.request).data(), destination_kind::output_file)) return false;
  report_merge_progress(run_.options, true, 0, to_write);
  const bool merged = in_parts ? merge_formatted(to_write)
                      : relayed
                          ? merge_relayed(sources, sink)
                          : merge_runs(settings_, plan_, sources, sink) || fail_below(first_failure(sources));
  const bool ok = merged && out_.flush() && out_.finish(input_.ended_with_marker) &&
                  out_.close(status::kCloseMergeDestination);
  if (ok) report_merge_progress(run_.options, true, out_.records_written(), to_write);
  return ok;
}

// Temporary files to merge, a worker to merge them and channels to read
// them through there.
bool total_order_schedule::relays_final_merge() {
  if (sorter_.threads() == 0 || ledger_.first_in_memory() == 0) return false;
  for (const kept_group& g : ledger_.groups())
    if (g.is_file() && files_.channel(g.stored().file) == nullptr) return false;
  return true;
}

// The final merge of temporary files on a worker, which hands its records
// in blocks (merge_relay.h) to the run's thread, which writes them: the
// blocks are copies of merged records waiting to be handed on, as those of
// the merge in parts.
bool total_order_schedule::merge_relayed(std::vector<run_source>& sources, const record_sink& sink) {
  constexpr size_t kRelayBlocks = 4;
  constexpr size_t kRelayBlock = size_t{1} << 20;
  static_assert(kRelayBlocks * kRelayBlock <= kPartCopiesOverdraft);
  budget_.take(kRelayBlocks * kRelayBlock);
  const memory_hold held(budget_, kRelayBlocks * kRelayBlock);
  merge_relay relay(kRelayBlocks, kRelayBlock, prefix_);
  sorter_.pool().submit([this, &relay, &sources] { relay.merge(settings_, plan_, sources); },
                        worker_pool::task_length::long_task);
  const bool taken = relay.take(sink);
  sorter_.wait();  // the worker has let go of the relay and the sources
  if (!taken) return false;
  return relay.failure() == 0 || fail_below(relay.failure());
}

// Everything in memory, large enough to be worth blocks of its own (and,
// with threads, to cut into parts), and a count that cannot run past 32
// bits (which would fail the run record by record). With no threads the
// caller's thread merges into the blocks itself.
bool total_order_schedule::formats_in_parts() const {
  uint64_t bytes = 0;
  uint64_t records = 0;
  for (const kept_group& g : ledger_.groups()) {
    if (g.is_file()) return false;
    bytes += work_form_size(*g.run());
    records += g.run()->records;
  }
  return bytes >= kLeastParallelMerge && records <= UINT32_MAX;
}

// The final merge in parts, formatted on the pool: the run's own thread
// only writes the parts, in order, while the pool merges the next ones
// (with no threads it merges and formats them itself).
// A record whose form does not fit the empty output buffer fails the run
// as the destination would (315), behind the records before it; the
// count and the progress go as record by record.
bool total_order_schedule::merge_formatted(uint32_t to_write) {
  std::vector<const kept_run*> runs;
  for (const kept_group& g : ledger_.groups()) runs.push_back(g.run().get());
  const record_form form(settings_, run_.options);
  const auto write = [this, to_write](const formatted_part& part) {
    const uint64_t before = out_.records_written();
    if (!out_.write_formatted(part.bytes, part.size, part.records)) return false;
    if (part.too_long) return fail_below(status::kMergedRecordExceedsBuffer);
    const uint64_t after = out_.records_written();
    for (uint64_t m = (before / kMergeProgressRecords + 1) * kMergeProgressRecords; m <= after;
         m += kMergeProgressRecords)
      report_merge_progress(run_.options, true, static_cast<uint32_t>(m), to_write);
    return true;
  };
  const kept_merge_end end =
      merge_kept_runs_formatted(settings_, plan_, runs, sorter_.pool(), blocks_, budget_,
                                kPartCopiesOverdraft, form, area_.output_buffer_size, write);
  if (end == kept_merge_end::out_of_memory) return fail_on_memory();
  return end == kept_merge_end::done;
}

}  // namespace engine
