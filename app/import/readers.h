// The readers of the import, one per kind of file, all giving sheets of
// cells (sheet.h). Each returns false with a message in error (naming what
// is wrong, not the file: the caller puts the file's name before it).
//
//   - CSV (RFC 4180): one sheet. Fields are separated by commas or by
//     semicolons, whichever the first record holds more of outside quotes
//     (a comma when it holds neither); records end at CR LF or LF. A field
//     in double quotes may hold separators, line breaks and doubled
//     quotes; text behind a closing quote, or a quote that never closes,
//     is refused. The bytes are UTF-8 behind a byte order mark, else UTF-8
//     when they are valid UTF-8, else code page 1252 (a byte that page
//     does not define is refused). Every field is a text cell.
//   - xlsx: every worksheet of the workbook under its name (chart sheets
//     hold no cells and are passed over), its cells from
//     shared strings, inline strings, formula results and numbers; a
//     number whose cell format is a date or time format (from styles.xml)
//     is a date.
//   - ods: every table of content.xml under its name, with repeated rows
//     and columns spread out; office:value-type "date" and "time" are
//     dates, "float", "percentage" and "currency" numbers.
// Archives are read through libzip and their XML through expat; a
// document type declaration is refused (no entity is ever expanded).
#pragma once

#include <string>

#include "app/import/sheet.h"

namespace evaluation::import {

// The whole of a regular file (opened without blocking, so a FIFO or a
// device is refused, not waited on), at most kMaxBytes.
bool read_regular_file(const std::string& path, std::string& bytes, std::string& error);

// CSV bytes as one sheet named `name`.
bool read_csv(const std::string& bytes, const std::string& name, sheet& out, std::string& error);

// An xlsx or an ods workbook, told apart by its members.
bool read_workbook(const std::string& path, workbook& book, std::string& error);

// The same from bytes in memory (for the fuzz target and the tests).
bool read_workbook_bytes(const std::string& bytes, workbook& book, std::string& error);

}  // namespace evaluation::import
