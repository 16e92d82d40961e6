// cascade_schedule: the passes of a run as its statements describe them.
//
// Every pass is sorted in the sort area (with SORT) and written where
// plan_destination says: with SORT each destination is created and closed
// within its pass, the output file when the pass holds the whole input,
// else the next work file (none for a pass without records); without SORT
// all passes go to the one output file, created by the first pass and
// closed by the last. After 30 work files with input left the work files
// are merged into string 1 (an intermediate merge); finish() merges the
// work files into the output file when there are any. Each pass written
// is reported to the listener.
#pragma once

#include <cstdint>

#include "engine/order/cascade_merge.h"
#include "engine/order/pass_schedule.h"
#include "engine/output/output.h"

namespace engine {

// Where the pass that is in memory goes (see above).
pass_plan plan_destination(const sort_request& request, const run_settings& settings,
                           const input_cursor& input, const pass_records& pass, const destination& out,
                           work_file_set& work);

class cascade_schedule final : public pass_schedule {
 public:
  explicit cascade_schedule(const schedule_parts& parts) : parts_(parts) {}

  bool take(const pass_records& pass) override;
  bool finish() override;

  // The merge of the work files written so far, into string 1 or into
  // the output file.
  bool merge(merge_kind kind);
  // Tells the listener where reading stands, behind each pass written or
  // kept; the schedule that hands a run over to this one reports through
  // it, so that the passes are counted once.
  void report_pass();

 private:
  schedule_parts parts_;
  uint32_t passes_ = 0;  // passes reported
};

}  // namespace engine
