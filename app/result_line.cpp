/*
 * Turns the column table of the header into sort control text, so that a moved column reaches the
 * second run's keys without an edit here.
 */
#include "app/result_line.h"

#include <cstdio>

namespace evaluation::result_line {

namespace {

std::string item(uint16_t first, uint16_t width) {
  return std::to_string(first) + "," + std::to_string(width);
}

}  // namespace

std::string label_text(int competition) {
  char number[16];
  // Pads to two digits; a three-digit number would push every later column one to the right, which
  // kMaxCompetition rules out.
  std::snprintf(number, sizeof number, "%2.2d", competition);
  return std::string(kBeforeCompetition) + number + kAfterCompetition + kBeforeYear;
}

std::string output_items(const line_sources& from, int competition) {
  const auto literal = [](const std::string& text) { return "\"" + text + "\""; };
  return from.name + "," + literal(kAfterName) + "," + from.club + "," + literal(label_text(competition)) +
         "," + from.year + "," + literal(kAfterYear) + "," + from.points + "," + literal(kAfterPoints) +
         ",CRLF";
}

std::string second_run_statements() {
  const std::string points = item(kPoints.first, 3);
  // Gives S(60,4,C,D, 1,15,C,D, 68,3,C,D)OMIT (68,3,C,EQ,"  0"); the comparison is of characters,
  // so the literal needs its two blanks to fill three columns.
  return "FILETYPE (TXT) S(" + item(static_cast<uint16_t>(kYear.first - 2), 4) + ",C,D, " +
         item(kName.first, 15) + ",C,D, " + points + ",C,D)OMIT (" + points + ",C,EQ,\"  0\")";
}

}  // namespace evaluation::result_line
