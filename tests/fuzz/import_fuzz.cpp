// libFuzzer target over the readers of the import: each input is read as
// a workbook (xlsx or ods), and as CSV, and every sheet it gives is
// checked. Nothing may crash, read outside a buffer or leak; a reader that
// says it succeeded must give rows in ascending order, each cell within
// the limits of a sheet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/import/readers.h"
#include "app/import/sheet_check.h"

namespace {

using namespace evaluation::import;

void check_sheets(const workbook& book) {
  for (const sheet& s : book.sheets) {
    uint32_t previous = 0;
    for (const sheet_row& row : s.rows) {
      if (row.number <= previous || row.number > kMaxRow || row.cells.empty()) std::abort();
      previous = row.number;
      for (const cell& c : row.cells)
        if (c.column == 0 || c.column > kMaxColumn) std::abort();
    }
    const checked_sheet checked = check_sheet(s);
    if (checked.problems.size() > kListedProblems || checked.problem_count < checked.problems.size())
      std::abort();
    for (const start_entry& start : checked.starts)
      if (start.name.empty() || start.name.size() > 25 || start.points < 0 || start.points > 999)
        std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  workbook book;
  if (read_workbook_bytes(bytes, book, error)) check_sheets(book);
  workbook csv;
  csv.sheets.emplace_back();
  if (read_csv(bytes, "WKN3", csv.sheets.back(), error)) check_sheets(csv);
  return 0;
}
