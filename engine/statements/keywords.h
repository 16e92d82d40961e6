// The keywords of the control-statement language: one table per kind of
// word, each entry the keyword as stored (upper case, at most four
// letters), the number of its first letters that identify it, and the
// value a handler stores for it. The scanner's find_keyword and the
// explanation of the statements (explain.cpp) both read these tables, so
// a keyword is spelled in one place only.
//
// A word matches an entry when it has at least that many letters and they
// equal the keyword's first letters in either case; letters behind them
// are not looked at. The first entry that matches wins. Entries named XXX
// or XXXX are placeholders that need their full length; they keep a
// table's values in line with another list (the condition types with the
// key types). Every table lists its entries in the order of their values,
// so a value is also the entry's place in its table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/core/settings.h"

namespace engine {

struct keyword {
  const char* name;  // as stored: upper case, at most four letters
  uint8_t letters;   // how many of its first letters identify it (1 to its length)
  int value;         // what the handler stores: an enum value of the settings, or the place
};
using keyword_table = std::span<const keyword>;

// Statement keywords, the values of the statements table.
enum statement_keyword : int {
  kKwAddr = 0,
  kKwAlts = 1,
  kKwBypa = 2,
  kKwDeli = 3,
  kKwFile = 4,
  kKwIncl = 5,
  kKwKeyo = 6,
  kKwLimi = 7,
  kKwMerg = 8,
  kKwOmit = 9,
  kKwOutf = 10,
  kKwOutr = 11,
  kKwPaus = 12,
  kKwReco = 13,
  kKwSort = 14,
  kKwUser = 15,
  kKwWork = 16,
};

// The words of OUTR that are no field or literal.
enum item_word : int {
  kWordXxxx = 0,
  kWordRecl = 1,
  kWordRrn = 2,
  kWordRba = 3,
  kWordCrlf = 4,
  kWordBtR = 5,
  kWordHlR = 6,
  kWordArrn = 7,
};

// The header dispositions of BYPA and the orders of SORT keys.
enum header_disposition : int { kDropHeader = 0, kKeepHeader = 1 };
enum key_order : int { kAscending = 0, kDescending = 1 };

// Index of the first entry that the word matches (its value), or -1.
int find_keyword(keyword_table table, const char* chars, uint16_t length);

// The keyword of the entry with the given value; "" when none has it.
const char* keyword_name(keyword_table table, int value);

// The twelve keyword tables.
namespace keywords {
extern const keyword_table statements;
extern const keyword_table address_kinds;
extern const keyword_table header_dispositions;
extern const keyword_table comparisons;
extern const keyword_table connectors;
extern const keyword_table drive_letters;
extern const keyword_table orders;
extern const keyword_table file_types;
extern const keyword_table condition_types;
extern const keyword_table output_file_kinds;
extern const keyword_table output_record_items;
extern const keyword_table key_types;
}  // namespace keywords

// The statement number (mark) a statement keyword sets: FILE sets the
// mark of its file type instead (0 here), MERG the one of SORT.
statement_number statement_mark(statement_keyword keyword);

}  // namespace engine
