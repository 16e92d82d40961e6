/*
 * Finds a row's cell by its column number and spells column numbers in the letters that messages
 * show.
 */
#include "app/import/sheet.h"

namespace evaluation::import {

const cell* sheet_row::at(uint32_t column) const {
  for (const cell& c : cells)
    if (c.column == column) return &c;
  return nullptr;
}

std::string column_name(uint32_t column) {
  std::string name;
  while (column > 0) {
    // The letters have no zero, hence the minus 1: 28 gives 27 % 26 = 1, "B", then 27 / 26 = 1,
    // "A", so "AB".
    const uint32_t digit = (column - 1) % 26;
    name.insert(name.begin(), static_cast<char>('A' + digit));
    column = (column - 1) / 26;
  }
  return name;
}

}  // namespace evaluation::import
