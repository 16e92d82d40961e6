// The result line: what a first run writes for each result into S<n>.t,
// what the second runs sort and filter, and what the ranking reads from
// the sorted files. A line has 80 columns, the last two its CR LF:
//
//   columns  holds
//   1-25     the record's first 25 bytes: its deletion mark (a blank in
//            every line written) and the first 24 bytes of NAME
//   26       a blank
//   27-51    VEREIN, the club, which the ranking calls the second name
//   52-61    "Wk.", the competition number in two digits, two blanks and
//            "Jg."; the label the ranking keeps is columns 55-58
//   62-65    JAHRGANG, the year of birth
//   66-67    two blanks
//   68-71    PUNKTE and WERTUNG: the points and a rating byte
//   72-78    " Punkte"
//   79-80    CR LF
//
// The columns are given once here; the first run's output statement, the
// second run's keys and the ranking's reading are made from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace evaluation {

// A range of columns: 1-based first column and width.
struct column_range {
  uint16_t first;
  uint16_t width;
  constexpr uint16_t last() const { return static_cast<uint16_t>(first + width - 1); }
  constexpr uint16_t next() const { return static_cast<uint16_t>(first + width); }
};

namespace result_line {

inline constexpr column_range kName{1, 25};
inline constexpr column_range kClub{27, 25};
inline constexpr column_range kCompetitionText{52, 3};  // "Wk."
inline constexpr column_range kCompetition{55, 2};      // the number, two digits
inline constexpr column_range kLabel{55, 4};            // the number and the two blanks behind it
inline constexpr column_range kYearText{59, 3};         // "Jg."
inline constexpr column_range kYear{62, 4};
inline constexpr column_range kPoints{68, 4};
inline constexpr column_range kPointsText{72, 7};  // " Punkte"
inline constexpr uint16_t kWidth = 80;             // with the CR LF

// The texts between the fields.
inline constexpr char kAfterName[] = " ";
inline constexpr char kBeforeCompetition[] = "Wk.";
inline constexpr char kAfterCompetition[] = "  ";
inline constexpr char kBeforeYear[] = "Jg.";
inline constexpr char kAfterYear[] = "  ";
inline constexpr char kAfterPoints[] = " Punkte";

// The columns follow one another without a gap.
static_assert(kName.next() + sizeof kAfterName - 1 == kClub.first);
static_assert(kClub.next() == kCompetitionText.first &&
              sizeof kBeforeCompetition - 1 == kCompetitionText.width);
static_assert(kCompetitionText.next() == kCompetition.first && kCompetition.first == kLabel.first);
static_assert(kCompetition.next() + sizeof kAfterCompetition - 1 == kLabel.next());
static_assert(kLabel.next() == kYearText.first && sizeof kBeforeYear - 1 == kYearText.width);
static_assert(kYearText.next() == kYear.first);
static_assert(kYear.next() + sizeof kAfterYear - 1 == kPoints.first);
static_assert(kPoints.next() == kPointsText.first && sizeof kAfterPoints - 1 == kPointsText.width);
static_assert(kPointsText.next() + 2 == kWidth + 1);

// The text from the club's end to the year: "Wk.03  Jg." for competition 3.
std::string label_text(int competition);

// Where the first run takes each field of the line from, as output items
// of the record ("32,25"; a field taken from two places is two items,
// "1,1,2,24").
struct line_sources {
  std::string name;    // kName: the deletion mark and NAME
  std::string club;    // kClub: VEREIN
  std::string year;    // kYear: JAHRGANG
  std::string points;  // kPoints: PUNKTE and WERTUNG
};

// The items of the first run's output statement for a line of the
// competition: the fields from their sources in the order of the line,
// the texts between them as literals, then CR LF.
std::string output_items(const line_sources& from, int competition);

// The second runs' control statements: the lines sorted by the two
// columns before the year and the year's first two digits, the name's
// first 15 columns and the points' first three, each descending; lines of
// 0 points left out.
std::string second_run_statements();

}  // namespace result_line

}  // namespace evaluation
