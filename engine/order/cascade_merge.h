// The merge of the sorted strings on the work files.
//
// merge_work_files merges strings 1 .. work.count (their names carry the
// WORK drive and the USER character) through the run's destination: the
// final merge writes the caller's output file (with the diskette prompt,
// the kept header, the trailer and the record count), an intermediate
// merge the X work file, which then becomes string 1 (work.count = 1).
// records_written starts from 0. Among equal records the one of the
// highest-numbered string comes first. The consumed work files are
// deleted; after a failure (210, 229, 231, 246, 308, 310 to 315, or one of
// the destination's) they stay on disk, and every work file the merge
// opened is closed. The merge's own failures go to status as they happen;
// a failure of the destination, which keeps its own, is taken into status
// where the merge stops.
#pragma once

#include "engine/core/run_context.h"
#include "engine/core/run_status.h"
#include "engine/core/settings.h"
#include "engine/core/sort_area.h"
#include "engine/core/work_files.h"
#include "engine/order/pass_schedule.h"
#include "engine/output/destination.h"

namespace engine {

enum class merge_kind : uint8_t { intermediate, final };

// The block buffer of each string in a merge of `strings` work files (1 to
// 30), in bytes: the record chunks shared out evenly in paragraphs, at
// most 4,095 paragraphs a string. 0 when a share is less than a paragraph;
// the merge then fails with 246, and so does a merge whose first record
// of a string does not fit the block with its prefix. The total-order
// schedule asks the same question to fail where the cascade would.
uint32_t cascade_block_size(const sort_area& area, uint32_t strings);

// The merge of the run's work files (parts.work) into parts.out; its
// failures end in parts.status.
bool merge_work_files(const schedule_parts& parts, merge_kind kind);

}  // namespace engine
