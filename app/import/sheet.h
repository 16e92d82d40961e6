// The import's view of a spreadsheet: sheets of rows of cells, whatever
// file they came from (an xlsx or ods workbook, a CSV file).
//
// A reader keeps only the cells that hold something, row by row in the
// order of the sheet, each with its 1-based row and column numbers as the
// spreadsheet shows them. Texts are UTF-8. A number keeps the text it was
// stored as ("1993", "1993.0", "1.993E3"), so that the checker decides
// what a whole number is; a date or time, a truth value and an error value
// are kept as kinds of their own, so that the checker can refuse them.
//
// Every reader stops at a limit of cells and of bytes, so a crafted file
// (a zip bomb, a row repeated a million times) fails with a message
// instead of filling the memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace evaluation::import {

enum class cell_kind : uint8_t { text, number, date, other };

struct cell {
  uint32_t column = 0;  // 1 is column A
  cell_kind kind = cell_kind::text;
  std::string value;  // the text, the number as stored, or what the cell shows
};

struct sheet_row {
  uint32_t number = 0;  // 1-based
  std::vector<cell> cells;
  // The cell of a column; null when the row holds none there.
  const cell* at(uint32_t column) const;
};

struct sheet {
  std::string name;
  std::vector<sheet_row> rows;  // rows that hold a cell, in ascending order
};

struct workbook {
  std::string file;  // the name the user gave, for messages
  std::vector<sheet> sheets;
};

// What any one reader keeps at most.
constexpr size_t kMaxCells = 2'000'000;
constexpr size_t kMaxBytes = 256u << 20;  // of one file or archive member as read
constexpr uint32_t kMaxRow = 1u << 20;
constexpr uint32_t kMaxColumn = 1u << 14;

// The spreadsheet name of a column: 1 is "A", 27 is "AA".
std::string column_name(uint32_t column);

// Counts the cells that readers add and refuses more than kMaxCells.
class cell_budget {
 public:
  bool take(size_t cells) {
    if (cells > kMaxCells - used_) return false;
    used_ += cells;
    return true;
  }

 private:
  size_t used_ = 0;
};

}  // namespace evaluation::import
