// work_form: a run kept in the short form (kept_run.h) laid down again in
// the work-file form, with the record numbers and byte addresses its work
// file would hold: the k-th record of a pass takes the k-th pair of that
// pass's slot_numbers, the pass being the record's origin in a run that
// holds several (a merge keeps the order of every pass's records).
#pragma once

#include <cstddef>

#include "engine/order/kept_run.h"

namespace engine {

// The bytes `from` takes in the work-file form.
size_t work_form_size(const kept_run& from);
// Writes from's records in the work-file form to to.bytes (of
// work_form_size bytes), with their marks; to.size, records and prefix
// are set.
void lay_down_work_form(const kept_run& from, kept_run& to);

}  // namespace engine
