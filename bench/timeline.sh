#!/usr/bin/env bash
# The timeline of one sortrun run: how busy each of its threads is in
# each phase, from perf's samples of the CPU clock.
#
#   bash bench/timeline.sh SCRATCH_DIR COMMAND [ARG ...]
#
# The command runs once, sampled TIMELINE_HZ times a second per thread
# (default 997) with the call stacks the frame pointers give (the
# program's own frames are seldom all there: what a sample did is told by
# the innermost frames). The run has two phases: the fill (from the first
# sample to the first one of the run's thread writing the final merge's
# parts, or the records of a final merge of temporary files) and the
# final merge (from there to the last sample). Per phase
# its length and, per thread (the run's thread first, then the workers by
# their CPU time), the share of the phase it was on a CPU, and what its
# samples did most: filling the sort area (reading and selecting),
# sorting passes, merging, writing, page faults or the rest (waiting for
# a lock, the kernel's scheduling). A share well below 100 % on the run's thread in the
# fill means the fill waited; on the workers, that they had nothing to do.
# Without perf it says so and exits 0.
set -euo pipefail

[ $# -ge 2 ] || { echo "usage: bash bench/timeline.sh SCRATCH_DIR COMMAND [ARG ...]" >&2; exit 2; }
scratch=$1
shift
if ! command -v perf >/dev/null 2>&1; then
  echo "    (perf is not installed: no timeline)"
  exit 0
fi
hz=${TIMELINE_HZ:-997}
data=$scratch/timeline.data
if ! perf record -q -e cpu-clock -F "$hz" -g -o "$data" "$@" >/dev/null 2>"$scratch/timeline.err"; then
  echo "    (perf record failed: $(head -n 1 "$scratch/timeline.err"))"
  rm -f "$data"
  exit 0
fi
# perf script: a header line "comm tid time:" per sample, then its stack,
# innermost frame first, then an empty line.
perf script -i "$data" -F comm,tid,time,ip,sym 2>/dev/null | awk -v hz="$hz" '
  function kind(stack) {
    if (stack ~ /write|pwrite/) return "write"
    if (stack ~ /page_fault|do_anonymous_page|vma_alloc_folio|clear_page|init_pages|do_pte_missing/) return "faults"
    if (stack ~ /quicksort|insertion_pass|sort_table|sort_in_block|sort_descriptors|key_prefix_plan|slot_numbers/) return "sort"
    if (stack ~ /loser_tree|merge_runs|merge_in_memory|parts_in_flight|part_plan|cutter|record_form/) return "merge"
    if (stack ~ /read|fill_sort_area|frame_|select/) return "fill"
    return "other"
  }
  function flush() {
    if (tid == "") return
    if (main == "") main = tid
    if (boundary == "" && stack ~ /part_plan|merge_kept_runs_formatted|merge_formatted|write_formatted|merge_into_output|put_work_record/) boundary = t
    n++; st[n] = t; th[n] = tid; kd[n] = kind(stack)
    if (first == "" || t < first) first = t
    if (t > last) last = t
  }
  /^[^ \t]/ { flush(); tid = $2; t = $3; sub(/:$/, "", t); t += 0; stack = ""; next }
  NF > 0 { stack = stack " " $0 }
  END {
    flush()
    if (boundary == "") boundary = last
    phases = 2; name[1] = "fill"; from[1] = first; to[1] = boundary
    name[2] = "final merge"; from[2] = boundary; to[2] = last
    for (i = 1; i <= n; ++i) {
      p = st[i] < boundary ? 1 : 2
      count[p, th[i]]++; what[p, th[i], kd[i]]++; total[th[i]]++; seen[th[i]] = 1
    }
    # the run s thread first, then the others by their samples
    m = 0; order[++m] = main
    for (x in seen) if (x != main) { order[++m] = x }
    for (i = 2; i <= m; ++i) for (j = i; j > 2 && total[order[j]] > total[order[j - 1]]; --j) {
      y = order[j]; order[j] = order[j - 1]; order[j - 1] = y }
    split("fill sort merge write faults other", kinds, " ")
    for (p = 1; p <= phases; ++p) {
      len = to[p] - from[p]
      printf "    %-11s %6.2f s\n", name[p], len
      if (len <= 0) continue
      for (i = 1; i <= m; ++i) {
        x = order[i]; c = count[p, x] + 0
        if (c == 0) continue
        line = ""
        for (k = 1; k <= 6; ++k) if (what[p, x, kinds[k]] > 0)
          line = line sprintf(" %s %.0f%%", kinds[k], 100 * what[p, x, kinds[k]] / c)
        printf "      %-7s %4.0f %% busy:%s\n", (x == main ? "run" : "worker"), 100 * c / (len * hz), line
      }
    }
  }'
rm -f "$data"
