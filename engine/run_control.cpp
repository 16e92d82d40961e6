// Run control. One engine_state per run; every phase returns success or
// failure and leaves its status code in the state; the first failure skips
// to finish_run, which always runs, and the caller always receives a count
// and a status.
#include "engine/run_control.h"

#include <cstring>

#include "engine/input/input_files.h"
#include "engine/input/record_reading.h"
#include "engine/input/selection.h"
#include "engine/memory_variables.h"
#include "engine/order/merge.h"
#include "engine/order/sort_pass.h"
#include "engine/output/output.h"
#include "engine/sort_area.h"
#include "engine/statements/statements.h"
#include "engine/work_files.h"

namespace engine {

bool init_run(engine_state& st, const sort_request& request) {
  dos::Dos& services = *st.dos;
  st = engine_state(services);
  st.request = &request;
  std::memcpy(st.work_file_name, "SORTWORK.00", 11);
  std::memcpy(st.work_file_suffixes, "123456789ABCDEFGHIJKLMNOPQRSTU", 30);
  st.file_type = kTXT;
  st.file_type_flags[kTXT] = 1;
  st.field_delimiter = ',';
  st.eof_char = 0x1A;
  if (services.version_major() < 2) return fail(st, status::kDosVersion);
  return true;
}

destination plan_destination(engine_state& st) {
  if (st.statement_flags[kStmtSort]) {
    st.create_output = 1;
    st.last_pass = 1;
    if (!(st.input_exhausted && st.work_file_count == 0)) {
      if (st.descriptors_used == 0) return destination::nothing_to_write;
      name_work_file(st, st.work_file_suffixes[st.work_file_count]);
      ++st.work_file_count;
      st.to_work_file = 1;
      return destination::write;
    }
  } else {
    if (st.output_handle == 0) st.create_output = 1;
    if (st.input_exhausted) st.last_pass = 1;
  }
  if (st.statement_flags[kStmtPaus] && st.create_output) diskette_pause(st);
  name_output_file(st);
  st.to_work_file = 0;
  if (st.keep_header) st.copy_header_pending = 1;
  return destination::write;
}

void finish_run(engine_state& st) {
  if (st.write_mem_files) write_memory_variables(st);
  if (st.status_code == status::kNoMemory) return;
  if (st.memory_source == 3) {
    if (!st.dos->release(st.area_segment)) {
      if (st.status_code == 0) st.status_code = status::kReleaseMemory;
      return;
    }
    st.memory_source = 0;
  }
  if (st.status_code != 0) return;
  if (st.keep_header) {
    name_work_file(st, kHeaderSuffix);
    if (!st.dos->remove(st.file_name)) st.status_code = status::kDeleteHeaderWork;
  }
}

namespace {

// Steps 2 to 8 of a run; false at the first failure.
bool run_phases(engine_state& st) {
  if (!parse_statements(st)) return false;
  if (!check_output_name(st)) return false;
  if (!allocate_sort_area(st)) return false;
  if (!open_input_files(st)) return false;
  if (st.keep_header && !save_header(st)) return false;
  const bool selecting = st.statement_flags[kStmtIncl] || st.statement_flags[kStmtOmit];
  const bool sorting = st.statement_flags[kStmtSort] != 0;
  for (;;) {
    if (!fill_sort_area(st)) return false;
    if (selecting && !evaluate_selection(st)) return false;
    if (sorting) sort_pass(st);
    if (plan_destination(st) == destination::write) {
      if (!write_output(st)) return false;
      if (st.work_file_count >= 30 && !st.input_exhausted) {
        st.intermediate_merge = 1;
        if (!merge_work_files(st)) return false;
        st.intermediate_merge = 0;
        continue;
      }
    }
    if (st.input_exhausted) break;
  }
  if (st.work_file_count != 0) {
    st.intermediate_merge = 0;
    return merge_work_files(st);
  }
  return true;
}

}  // namespace

void run_engine(engine_state& st, const sort_request& request) {
  if (init_run(st, request)) run_phases(st);
  finish_run(st);
  if (request.count_target) *request.count_target = static_cast<int16_t>(st.records_written & 0xFFFF);
  if (request.status_target) *request.status_target = static_cast<int16_t>(st.status_code);
}

}  // namespace engine
