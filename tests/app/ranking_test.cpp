// The ranking of the sorted files: gathering athletes, groups, order and
// the report on the screen and in best.txt.
#include "app/ranking.h"

#include <string>
#include <vector>

#include "app/evaluation.h"
#include "platform/faulty_dos.h"
#include "platform/posix_dos.h"
#include "tests/app/app_helpers.h"
#include "tests/support/test_support.h"

namespace {

using app_testing::captured_stream;
using app_testing::sorted_line;
using evaluation::ranking_table;
using testing_support::read_file;
using testing_support::write_file;

// Goes to the screen once for each sorted file ranked, with the same text for both genders.
// best.txt does not get it: there a form feed and two line ends stand in its place.
const std::string kTitles =
    "\n **************************************************************\n"
    "\n ******** Die besten Leistungen in 4 Wettkämpfen **************\n";

// Padded to a width counted in characters.
std::string pad(const std::string& text, size_t width) {
  // Bytes would be the wrong measure here: an umlaut takes two bytes in UTF-8 but one column in
  // the report. Text already at or past the width comes back uncut, and the comparison keeps the
  // unsigned subtraction from wrapping.
  const size_t length = evaluation::character_count(text);
  return text + std::string(width > length ? width - length : 0, ' ');
}

// A place line as the report shows it, built from its parts.
std::string place(const std::string& number, const std::string& name, const std::string& year,
                  const std::string& second, const std::string& labels, const std::string& total) {
  // The line end comes first, so a report does not end in one. Labels are right-aligned in 16
  // columns, room for four labels of four characters; a longer string would wrap the subtraction.
  // With a two-digit place and a four-digit total the line is 3 + 25 + 3 + 2 + 1 + 25 + 1 + 16 + 4
  // = 80 characters wide.
  return "\n" + number + "." + pad(name, 25) + "Jg." + year + " " + pad(second, 25) + " " +
         std::string(16 - labels.size(), ' ') + labels + total;
}

// The screen as text; best.txt in DOS text form is the same text with
// every "\n" as CR LF.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Each test writes its sorted files into the scratch directory, then either gathers athletes with
// read() and looks at the table, or runs a pass or the whole stage and compares the report text.
// The screen and the diagnostics are captured apart, so a message on the wrong stream shows up as
// a difference.
class Ranking : public testing_support::ScratchDir {
 protected:
  // An EXPECT, because the ASSERT macros of GoogleTest return without a value and so cannot stand
  // in a function that returns a table. After a failed open the test goes on with the table as it
  // is.
  ranking_table read(const char* name) {
    ranking_table table;
    EXPECT_TRUE(evaluation::read_sorted_file(run, name, table));
    return table;
  }
  // Indexes run from 0 up to and including athlete_count, which holds the index of the last
  // athlete and not their number.
  const evaluation::athlete_entry& entry(const ranking_table& table, int i) {
    return table.athlete_table[static_cast<size_t>(i)];
  }

  dos::posix_services services;
  captured_stream screen;
  captured_stream diagnostics;
  // Built from the three members above it. Members are initialised in the order of their
  // declaration, so this one has to stay below them.
  evaluation::evaluation_run run{services, screen.get(), diagnostics.get()};
};

// The 99 points of the sixth line are the highest but do not count: the reader takes the first
// four lines as they come and does not look for the best ones. Having the best results first is
// therefore up to the order of the sorted file. Here 50 + 45 + 40 + 35 = 170.
TEST_F(Ranking, SixLinesOfOneAthleteCountTheFirstFour) {
  std::string lines;
  const int points[] = {50, 45, 40, 35, 30, 99};
  const int competitions[] = {4, 8, 10, 18, 22, 4};
  for (int i = 0; i < 6; ++i)
    lines += sorted_line(" Huber, Jonas", "TSV Neustadt", competitions[i], "1990", points[i]);
  // Written in lower case but opened as SORTED.M below, so this also needs the lookup of names to
  // ignore case.
  write_file("sorted.m", lines);
  write_file("sorted.w", "");

  const ranking_table table = read("SORTED.M");
  // Index 0 is the last one, so there is one athlete; the six lines are counted separately.
  ASSERT_EQ(table.athlete_count, 0);
  EXPECT_EQ(table.lines_read, 6);
  EXPECT_EQ(entry(table, 0).total_points, 170);
  // The points of the fourth and last counted result, not those of the last line read.
  EXPECT_EQ(entry(table, 0).last_points, 35);
  // A label is the two-digit competition number and two blanks, and the labels are strung together
  // in the order of the lines.
  EXPECT_STREQ(entry(table, 0).labels, "04  08  10  18  ");
  EXPECT_STREQ(entry(table, 0).first_label, "04  ");
  // The counted results one by one, for the HTML page and the CSV table.
  ASSERT_EQ(entry(table, 0).result_count, 4);
  const int counted[] = {50, 45, 40, 35};
  const char* labels[] = {"04  ", "08  ", "10  ", "18  "};
  for (size_t r = 0; r < 4; ++r) {
    EXPECT_EQ(entry(table, 0).result_points[r], counted[r]) << r;
    EXPECT_STREQ(entry(table, 0).result_labels[r], labels[r]) << r;
  }

  // The stage ranks the men first, then the women, and sends both rankings to the screen and to
  // best.txt. The default season year here is 2001, so the empty women's file leaves just the
  // heading of that year.
  evaluation::ranking_stage(run);
  const std::string men =
      "\nJahrgang 1990" + place("01", " Huber, Jonas", "90", "TSV Neustadt", "04  08  10  18  ", "0170");
  EXPECT_EQ(screen.text(), kTitles + men + kTitles + "\nJahrgang 2001");
  // In best.txt each gender is framed by a form feed with two line ends before it and two line
  // ends behind it, even when it has no athletes.
  EXPECT_EQ(read_file("best.txt"), crlf("\f\n\n" + men + "\n\n" + "\f\n\n\nJahrgang 2001\n\n"));
  EXPECT_FALSE(run.report_incomplete);
}

TEST_F(Ranking, AdjacentLinesWithEqualNameColumnsAreOneAthlete) {
  // Two people of one name: the later line's club and year are not looked
  // at. The same name again after another athlete starts a new entry.
  write_file("SORTED.W", sorted_line(" Lange, Anna", "SC Bergheim", 3, "1990", 40) +
                             sorted_line(" Lange, Anna", "TuS Waldkirch", 7, "1985", 30) +
                             sorted_line(" Koch, Ines", "SC Bergheim", 3, "1990", 20) +
                             sorted_line(" Lange, Anna", "LG Rheintal", 9, "1988", 10));
  const ranking_table table = read("sorted.w");
  // Index 2 means three entries. The last line repeats the name of the first entry, but a line is
  // compared only with the athlete directly before it.
  ASSERT_EQ(table.athlete_count, 2);
  EXPECT_STREQ(entry(table, 0).second_name, pad("SC Bergheim", 25).c_str());
  EXPECT_EQ(entry(table, 0).birth_year, 1990);
  // 40 + 30 from the two adjacent lines; the 10 points of the last line belong to the third entry.
  EXPECT_EQ(entry(table, 0).total_points, 70);
  EXPECT_STREQ(entry(table, 0).labels, "03  07  ");
  EXPECT_STREQ(entry(table, 1).name, pad(" Koch, Ines", 25).c_str());
  EXPECT_STREQ(entry(table, 2).second_name, pad("LG Rheintal", 25).c_str());
  EXPECT_EQ(entry(table, 2).birth_year, 1988);
  EXPECT_EQ(entry(table, 2).total_points, 10);
}

TEST_F(Ranking, LinesOfOneNameThatDifferInYearOrClubAreNamedButStayOneAthlete) {
  // The leading blank is part of the name columns; the messages show the name without it.
  const std::string anna = " Schmidt, Anna";
  const struct {
    const char* name;
    std::string lines;
    int total;
    // Holds just the part that differs from case to case; the program's prefix and the closing
    // clause are added in the comparison below. Values are listed in the order they first appear,
    // each with its competitions gathered even from lines that are not neighbours, as with 3 and 7
    // around 9. A blank year and a year of 0 are both "no year" and so do not differ.
    std::string message;  // empty: none
  } cases[] = {
      {"the same year and club",
       sorted_line(anna, "TSV Neustadt 1880", 3, "2014", 90) +
           sorted_line(anna, "TSV Neustadt 1880", 7, "2014", 80),
       170, ""},
      // Competition 3 in CP1252, 7 in the default CP850: other bytes, one club.
      {"one club in two code pages",
       sorted_line(anna, "TSV M\xFCnchen", 3, "2014", 90) +
           sorted_line(anna, "TSV M\x81nchen", 7, "2014", 80),
       170, ""},
      {"two namesakes",
       sorted_line(anna, "TSV Neustadt 1880", 3, "2014", 90) +
           sorted_line(anna, "SC Bergheim", 9, "2017", 85) +
           sorted_line(anna, "TSV Neustadt 1880", 7, "2014", 80),
       255,
       "SORTED.W: the lines of \"Schmidt, Anna\" differ: year of birth 2014 (competitions 3, 7) or 2017 "
       "(competition 9); club \"TSV Neustadt 1880\" (competitions 3, 7) or \"SC Bergheim\" (competition 9)"},
      {"a year typed wrong once",
       sorted_line(anna, "SC Bergheim", 3, "1990", 90) + sorted_line(anna, "SC Bergheim", 7, "1909", 80), 170,
       "SORTED.W: the lines of \"Schmidt, Anna\" differ: year of birth 1990 (competition 3) or 1909 "
       "(competition 7)"},
      {"another club, and no year in one line",
       sorted_line(anna, "SC Bergheim", 3, "", 90) + sorted_line(anna, "LG Rheintal", 7, "   0", 80) +
           sorted_line(anna, "LG Rheintal", 9, "1990", 70),
       240,
       "SORTED.W: the lines of \"Schmidt, Anna\" differ: year of birth no year (competitions 3, 7) or 1990 "
       "(competition 9); club \"SC Bergheim\" (competition 3) or \"LG Rheintal\" (competitions 7, 9)"},
      {"a difference in a line not counted",
       sorted_line(anna, "SC Bergheim", 3, "1990", 90) + sorted_line(anna, "SC Bergheim", 7, "1990", 80) +
           sorted_line(anna, "SC Bergheim", 9, "1990", 70) +
           sorted_line(anna, "SC Bergheim", 17, "1990", 60) +
           sorted_line(anna, "SC Bergheim", 21, "1991", 50),
       300,
       "SORTED.W: the lines of \"Schmidt, Anna\" differ: year of birth 1990 (competitions 3, 7, 9, 17) or "
       "1991 (competition 21)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A second athlete follows in each case, so Anna's lines have to be closed off by a new name,
    // and the warning must still count one athlete.
    write_file("SORTED.W", c.lines + sorted_line(" Zander, Uta", "SC Bergheim", 3, "2014", 10));
    // Fresh streams and a fresh run for each case; otherwise messages and warnings of earlier
    // cases would still be there when a case expects none.
    captured_stream errors;
    captured_stream shown;
    evaluation::evaluation_run pass(services, shown.get(), errors.get());
    // Makes the byte FCh of competition 3 the same letter as the byte 81h of competition 7 in
    // CP850. Clubs are thus compared as converted text, while names are told apart by their bytes.
    pass.encoding.set_competition(3, "CP1252");
    ranking_table table;
    ASSERT_TRUE(evaluation::ranking_pass(pass, "SORTED.W", table));
    // Still one athlete, with every counted result, ranked by the first line.
    ASSERT_EQ(table.athlete_count, 1);
    // The place of an entry after a pass is not assumed. Zander is known by her 10 points, a total
    // no case gives Anna, so the other of the two entries is Anna's.
    const evaluation::athlete_entry& first = entry(table, table.athlete_table[0].total_points == 10 ? 1 : 0);
    EXPECT_EQ(first.total_points, c.total);
    if (c.message.empty()) {
      EXPECT_EQ(errors.text(), "");
      EXPECT_TRUE(pass.summary.warnings().empty());
    } else {
      EXPECT_EQ(errors.text(), "evaluate: " + c.message +
                                   "; they are ranked as one athlete, with the year and club of the first\n");
      // The summary gets one line with the number of athletes concerned; the details stand in the
      // message alone.
      EXPECT_EQ(
          pass.summary.warnings(),
          std::vector<std::string>{"1 athlete of SORTED.W whose lines differ in year of birth or club"});
    }
  }
}

// The group is the season year less the year of birth, kept while it lies from 1 to 20. For 2001,
// 1982 gives 19 and 1981 gives 20; 1975 (26), 2001 (0), 2005 (-4) and a missing year (2001) fall
// outside and go to 20.
TEST(YearGroup, AgesOneToTwentyAreTheirGroupEverythingElseIsTwenty) {
  const struct {
    int birth_year;
    int group;
  } cases[] = {{1990, 11}, {1993, 8},  {2000, 1},  {1981, 20}, {1982, 19},
               {1975, 20}, {2001, 20}, {2005, 20}, {0, 20},    {-5, 20}};
  for (const auto& c : cases)
    EXPECT_EQ(evaluation::year_group_of(c.birth_year, 2001), c.group) << c.birth_year;
  // The same year of birth moves with the season: 2000 was group 1 in 2001 and is group 11 in
  // 2011, while 2011 itself has age 0 and falls to 20.
  EXPECT_EQ(evaluation::year_group_of(2000, 2011), 11);
  EXPECT_EQ(evaluation::year_group_of(2011, 2011), 20);
}

TEST_F(Ranking, GroupsAreHeadedYoungestFirstWithTheirMarks) {
  // 1993 is group 8, headed with one blank behind the year; 1975, 1981, a
  // blank year and 2001 all fall into group 20, headed "1981 und älter".
  write_file("SORTED.M",
             sorted_line(" A", "Club A", 4, "1975", 10) + sorted_line(" B", "Club B", 4, "1990", 20) +
                 sorted_line(" C", "Club C", 4, "", 30) + sorted_line(" D", "Club D", 4, "1993", 40) +
                 sorted_line(" E", "Club E", 4, "2001", 50) + sorted_line(" F", "Club F", 4, "1981", 60));
  write_file("SORTED.W", "");
  evaluation::ranking_stage(run);
  // Points decide only within a group: D leads with 40 because group 8 comes before 11 and 20,
  // although F has 60. Places start again at 01 in each group, and group 20 is headed by 2001 - 20
  // = 1981 whatever the years in it.
  const std::string men =
      "\nJahrgang 1993 " + place("01", " D", "93", "Club D", "04  ", "0040") + "\n" + "\nJahrgang 1990" +
      place("01", " B", "90", "Club B", "04  ", "0020") + "\n" + "\nJahrgang 1981 und älter" +
      place("01", " F", "81", "Club F", "04  ", "0060") + place("02", " E", "01", "Club E", "04  ", "0050") +
      place("03", " C", "  ", "Club C", "04  ", "0030") + place("04", " A", "75", "Club A", "04  ", "0010");
  EXPECT_EQ(screen.text(), kTitles + men + kTitles + "\nJahrgang 2001");
  EXPECT_EQ(read_file("best.txt"), crlf("\f\n\n" + men + "\n\n" + "\f\n\n\nJahrgang 2001\n\n"));
}

TEST_F(Ranking, PlacesPerGroupLimitsTheLinesNotTheHeadings) {
  std::string lines;
  // Seven athletes born 1990, one born 1991, all with different totals.
  for (int i = 0; i < 7; ++i)
    lines += sorted_line(" Athlete " + std::to_string(i), "Club", 8, "1990", 10 + i);
  lines += sorted_line(" Younger", "Club", 8, "1991", 5);
  write_file("SORTED.M", lines);

  // The limit is left at its default of five places, so two of the seven athletes born in 1990 are
  // not shown.
  evaluation::ranking_pass(run, "SORTED.M");
  std::string expected = kTitles + "\nJahrgang 1991" + place("01", " Younger", "91", "Club", "08  ", "0005") +
                         "\n" + "\nJahrgang 1990";
  // Points rise with the number in the name, so the order is reversed: place 1 is Athlete 6 with
  // 16 points, place 5 is Athlete 2 with 12. Athletes 1 and 0 drop out.
  for (int p = 1; p <= 5; ++p)
    expected += place(std::string("0").append(std::to_string(p)),
                      std::string(" Athlete ").append(std::to_string(7 - p)), "90", "Club", "08  ",
                      "00" + std::to_string(17 - p));
  EXPECT_EQ(screen.text(), expected);

  // A run with its own screen, as the first one already holds the text of the pass above. With a
  // limit of 0 the headings and the blank line between the groups remain.
  captured_stream none;
  evaluation::evaluation_run zero(services, none.get(), diagnostics.get());
  zero.places_per_group = 0;
  evaluation::ranking_pass(zero, "SORTED.M");
  EXPECT_EQ(none.text(), kTitles + "\nJahrgang 1991\n\nJahrgang 1990");
}

TEST_F(Ranking, EqualGroupAndTotalKeepTheFileOrder) {
  std::string lines;
  // Deliberately not in alphabetical order, so that a tie broken by name would change the report.
  const char* names[] = {" Mia", " Ada", " Zoe", " Eva"};
  for (const char* name : names) lines += sorted_line(name, "Club", 3, "1992", 25);
  write_file("SORTED.W", lines);
  // Above the default, so that the limit cannot hide one of the tied athletes.
  run.places_per_group = 10;
  evaluation::ranking_pass(run, "SORTED.W");
  std::string expected = kTitles + "\nJahrgang 1992";
  for (int i = 0; i < 4; ++i)
    expected += place(std::string("0").append(std::to_string(i + 1)), names[i], "92", "Club", "03  ", "0025");
  EXPECT_EQ(screen.text(), expected);
}

TEST_F(Ranking, EmptyFilesGiveTheHeadingOfGroupZero) {
  write_file("SORTED.M", "");
  // A file that starts with the end byte 1Ah counts as empty, just like one of no bytes.
  write_file("sorted.w", "\x1A");
  evaluation::ranking_stage(run);
  // Without athletes the heading is still printed, as 2001 - 0 = 2001, and no place line follows
  // it.
  EXPECT_EQ(screen.text(), kTitles + "\nJahrgang 2001" + kTitles + "\nJahrgang 2001");
  EXPECT_EQ(read_file("best.txt"), "\f\r\n\r\n\r\nJahrgang 2001\r\n\r\n\f\r\n\r\n\r\nJahrgang 2001\r\n\r\n");
}

TEST_F(Ranking, TotalsHaveAtLeastFourDigits) {
  write_file(
      "SORTED.M",
      sorted_line(" Seven", "Club", 4, "1990", 7) + sorted_line(" Big", "Club", 4, "1989", 4000) +
          sorted_line(" Big", "Club", 8, "1989", 4000) + sorted_line(" Big", "Club", 10, "1989", 4000) +
          sorted_line(" Big", "Club", 18, "1989", 345) +
          // Four results of 9999 go past 16 bits and still add up.
          sorted_line(" Max", "Club", 4, "1988", 9999) + sorted_line(" Max", "Club", 8, "1988", 9999) +
          sorted_line(" Max", "Club", 10, "1988", 9999) + sorted_line(" Max", "Club", 18, "1988", 9999));
  // Each athlete has a year of birth of their own and so leads a group, which is why three times
  // place 01 is expected. Totals are filled up with zeros to four digits but not cut: 3 x 4000 +
  // 345 = 12345 makes its line one column longer.
  evaluation::ranking_pass(run, "SORTED.M");
  const std::string text = screen.text();
  EXPECT_NE(text.find(place("01", " Seven", "90", "Club", "04  ", "0007")), std::string::npos) << text;
  EXPECT_NE(text.find(place("01", " Big", "89", "Club", "04  08  10  18  ", "12345")), std::string::npos)
      << text;
  EXPECT_NE(text.find(place("01", " Max", "88", "Club", "04  08  10  18  ", "39996")), std::string::npos)
      << text;
}

TEST_F(Ranking, OnlyCompleteLinesBeforeTheEndByteAreRead) {
  const std::string a = sorted_line(" A", "Club", 3, "1990", 10);
  const std::string b = sorted_line(" B", "Club", 3, "1990", 20);
  const std::string c = sorted_line(" C", "Club", 3, "1990", 30);
  // A line of sorted_line is 80 bytes with CR at offset 78 and LF at 79. Cutting at 78 takes away
  // both, cutting at 79 only the LF, and either way the line is dropped. With a lone CR between
  // them, both records become one line that names athlete A.
  struct {
    std::string bytes;
    int athletes;
  } cases[] = {
      {a + b, 2},
      // The last line lacks its line end.
      {a + b.substr(0, 78), 1},
      {a + b.substr(0, 79), 1},
      // A byte 1Ah ends the file, also in the middle of a line.
      {a + "\x1A" + b, 1},
      {a + b.substr(0, 40) + "\x1A" + b.substr(40) + c, 1},
      // A lone CR is no line end; LF alone is.
      {a.substr(0, 78) + "\r" + b, 1},
      {a.substr(0, 78) + "\n" + b, 2},
  };
  for (const auto& k : cases) {
    write_file("SORTED.W", k.bytes);
    // The 1 turns the index of the last athlete into a number of athletes.
    EXPECT_EQ(read("SORTED.W").athlete_count + 1, k.athletes) << app_testing::printable(k.bytes);
  }
}

TEST_F(Ranking, TheRestOfALongLineIsTheNextLine) {
  // 250 characters fill the buffer; the other 50 and the line end form a
  // line of their own, which starts an athlete named by its first columns.
  const std::string first = sorted_line(" Long", "Club", 3, "1990", 10);
  // 78 columns of a normal record and 172 dots make the 250 characters that are read as one line;
  // 26 characters of text and 24 dashes make the other 50.
  std::string line =
      first.substr(0, 78) + std::string(250 - 78, '.') + "Rest of the line, 50 chars" + std::string(24, '-');
  ASSERT_EQ(line.size(), 300u);
  write_file("SORTED.W", line + "\r\n" + std::string(250, 'y') + "\r\n");
  const ranking_table table = read("SORTED.W");
  // Two lines in the file, each split in two: 250 characters and a rest of 50, then 250 characters
  // and a bare line end.
  EXPECT_EQ(table.lines_read, 4);
  ASSERT_EQ(table.athlete_count, 3);
  EXPECT_STREQ(entry(table, 0).name, pad(" Long", 25).c_str());
  EXPECT_EQ(entry(table, 0).total_points, 10);
  EXPECT_STREQ(entry(table, 1).name, "Rest of the line, 50 char");
  // The club starts one column behind the 25 of the name, so the "s" of "chars" falls into the
  // gap. The line end is taken in as a column of its own, with the CR already gone.
  EXPECT_STREQ(entry(table, 1).second_name, "------------------------\n");
  // The rest is too short to reach the year columns, which therefore read as 0.
  EXPECT_EQ(entry(table, 1).birth_year, 0);
  EXPECT_STREQ(entry(table, 2).name, std::string(25, 'y').c_str());
  // The line end behind exactly 250 characters is a line of its own.
  EXPECT_STREQ(entry(table, 3).name, "\n");
  EXPECT_EQ(entry(table, 3).year_group, 20);
}

TEST_F(Ranking, MoreThanSevenHundredAthletesAreAllKept) {
  std::string lines;
  for (int i = 0; i < 750; ++i) lines += sorted_line(" Athlete " + std::to_string(i), "Club", 4, "1990", i);
  write_file("SORTED.M", lines);
  const ranking_table table = read("SORTED.M");
  // Index 749, so 750 athletes; the one with 0 points is an entry too.
  ASSERT_EQ(table.athlete_count, 749);
  EXPECT_STREQ(entry(table, 749).name, pad(" Athlete 749", 25).c_str());
  EXPECT_EQ(entry(table, 749).total_points, 749);

  // Raised so that the limit lets the last place through. The best, Athlete 749, is at 01; place
  // 750 shows that numbers may grow to three digits.
  run.places_per_group = 1000;
  evaluation::ranking_pass(run, "SORTED.M");
  const std::string text = screen.text();
  EXPECT_NE(text.find(place("01", " Athlete 749", "90", "Club", "04  ", "0749")), std::string::npos);
  EXPECT_NE(text.find(place("750", " Athlete 0", "90", "Club", "04  ", "0000")), std::string::npos);
}

TEST_F(Ranking, EveryLineIsReadAndAnAthleteAcrossTheFiveThousandthKeepsAllResults) {
  // 4,998 athletes of one line, then one of four lines (lines 4,999 to
  // 5,002), then twelve more and a last line without its line end.
  std::string lines;
  for (int i = 0; i < 4998; ++i) lines += sorted_line(" A" + std::to_string(i), "Club", 4, "1990", 1);
  const int competitions[] = {4, 8, 10, 18};
  for (int r = 0; r < 4; ++r) lines += sorted_line(" Straddle", "Club", competitions[r], "1990", 40 - r);
  for (int i = 0; i < 12; ++i) lines += sorted_line(" Late" + std::to_string(i), "Club", 4, "1990", 2);
  // Cut to 60 bytes and so without a line end: it is neither counted nor made an athlete.
  lines += sorted_line(" Partial", "Club", 4, "1990", 1).substr(0, 60);
  write_file("SORTED.M", lines);
  const ranking_table table = read("SORTED.M");
  // 4998 + 4 + 12 whole lines.
  EXPECT_EQ(table.lines_read, 5014);
  // The terms add up to the number of athletes, 5011; the 1 taken off gives the index of the last
  // one, 5010.
  ASSERT_EQ(table.athlete_count, 4998 + 1 + 12 - 1);
  // The athletes A0 to A4997 fill the indexes 0 to 4997, so the one with four lines is next.
  const evaluation::athlete_entry& straddle = entry(table, 4998);
  EXPECT_STREQ(straddle.name, pad(" Straddle", 25).c_str());
  EXPECT_EQ(straddle.result_count, 4);
  EXPECT_EQ(straddle.total_points, 40 + 39 + 38 + 37);
  EXPECT_STREQ(straddle.labels, "04  08  10  18  ");
  EXPECT_STREQ(entry(table, 5010).name, pad(" Late11", 25).c_str());
  // Neither the length of the file nor its unfinished last line is worth a message.
  EXPECT_EQ(diagnostics.text(), "");
}

TEST_F(Ranking, AFailingReadIsReported) {
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += sorted_line(" A" + std::to_string(i), "Club", 4, "1990", 1);
  write_file("SORTED.M", lines);
  dos::faulty_services faulty;
  // Lets the first read through, so that there is something to keep when the second one fails.
  faulty.fail_nth(dos::service_call::read, 2);
  evaluation::evaluation_run failing(faulty, screen.get(), diagnostics.get());
  ranking_table table;
  // Still true: a read that fails midway is reported but is not a file that did not open, and the
  // athletes gathered so far stay in the table. Six lines take 480 of the 512 bytes; the 32 bytes
  // of the seventh are dropped.
  ASSERT_TRUE(evaluation::read_sorted_file(failing, "SORTED.M", table));
  // The first read brought 512 bytes: six whole lines.
  EXPECT_EQ(table.lines_read, 6);
  EXPECT_EQ(diagnostics.text(), "evaluate: SORTED.M: a read failed; the rest of the file was not read\n");
}

TEST_F(Ranking, TheSeasonYearMovesAgesGroupsAndHeadings) {
  // With 2011, the year 2000 is age 11 and heads its own group. 1990 is age 21, so it goes to
  // group 20, whose heading moves along to 2011 - 20 = 1991.
  run.season_year = 2011;
  write_file("SORTED.W",
             sorted_line(" Neu", "Club", 3, "2000", 10) + sorted_line(" Alt", "Club", 3, "1990", 10));
  evaluation::ranking_pass(run, "SORTED.W");
  EXPECT_EQ(screen.text(), kTitles + "\nJahrgang 2000" + place("01", " Neu", "00", "Club", "03  ", "0010") +
                               "\n" + "\nJahrgang 1991 und älter" +
                               place("01", " Alt", "90", "Club", "03  ", "0010"));
}

TEST(YearOfBirth, FromTwoThousandOnTheLastTwoDigitsABlankYearBlanks) {
  // clang-format off
  const struct {
    // The four year columns as they stand in the line. Before 2000 the year less 1900 is shown
    // without padding, so 1900 gives "0" and " 12 ", read as 12, gives -1888. From 2000 on it is
    // the last two digits, so 2105 gives "05".
    const char* columns;
    const char* shown;
  } cases[] = {
      {"1996", "96"}, {"1900", "0"},  {"1899", "-1"}, {"2000", "00"}, {"2005", "05"},
      {"2012", "12"}, {"2099", "99"}, {"2105", "05"}, {"    ", "  "}, {"", "  "},
      // Anything else is read as a number; a year of 0 (an empty numeric
      // field, zeros, no digits) is shown as no year.
      {"   0", "  "}, {"0000", "  "}, {"x   ", "  "}, {" 12 ", "-1888"}, {"  -1", "-1901"},
  };
  // clang-format on
  for (const auto& c : cases) {
    // A new table for each case: the name is the same throughout, and in a shared table the later
    // lines would join the first athlete and keep the first year.
    ranking_table table;
    evaluation::add_line(table, sorted_line(" A", "Club", 3, c.columns, 10).c_str(), 2001);
    EXPECT_EQ(evaluation::year_of_birth_columns(table.athlete_table[0]), c.shown) << '"' << c.columns << '"';
  }
}

TEST_F(Ranking, YearsFromTwoThousandOnKeepThePlaceLineWidth) {
  // Ages are 8, 15 and 24, and one year is missing. The last two share group 20, where Ohne's 10
  // points put Alt's 5 at place 02.
  run.season_year = 2020;
  write_file("SORTED.M",
             sorted_line(" Jung", "Club", 4, "2012", 30) + sorted_line(" Mitte", "Club", 4, "2005", 20) +
                 sorted_line(" Ohne", "Club", 4, "", 10) + sorted_line(" Alt", "Club", 4, "1996", 5));
  run.places_per_group = 9;
  evaluation::ranking_pass(run, "SORTED.M");
  const std::string text = screen.text();
  EXPECT_NE(text.find(place("01", " Jung", "12", "Club", "04  ", "0030")), std::string::npos) << text;
  EXPECT_NE(text.find(place("01", " Mitte", "05", "Club", "04  ", "0020")), std::string::npos) << text;
  EXPECT_NE(text.find(place("01", " Ohne", "  ", "Club", "04  ", "0010")), std::string::npos) << text;
  EXPECT_NE(text.find(place("02", " Alt", "96", "Club", "04  ", "0005")), std::string::npos) << text;
  size_t place_lines = 0;
  // A place line is recognised by the dot behind its two-digit number; headings and titles have
  // something else in that column.
  for (const std::string& line : app_testing::split(text))
    if (line.size() > 3 && line[2] == '.') {
      EXPECT_EQ(line.size(), 80u) << line;
      ++place_lines;
    }
  // Guards the width check above, which would pass unnoticed if no line matched.
  EXPECT_EQ(place_lines, 4u);
}

TEST_F(Ranking, NamesAndClubsAreShownInUtf8FromTheirCompetitionsPage) {
  // Competition 3 in CP1252 (its file's language driver), 7 in the default
  // CP850; the report converts, counting its columns in characters.
  run.encoding.set_competition(3, "CP1252");
  // The same name in two code pages: ü is FCh in CP1252 and 81h in CP850, ä is E4h and 84h. In the
  // clubs FCh becomes ü, but E1h becomes ß because competition 7 is read as CP850. The competition
  // number of a line picks the page.
  write_file("SORTED.W", sorted_line(" M\xFCller, J\xE4na", "Sportfreunde S\xFC", 3, "1990", 20) +
                             sorted_line(" M\x81ller, J\x84na", "Sportfreunde S\xE1", 7, "1990", 10));
  write_file("SORTED.M", "");
  evaluation::ranking_stage(run);
  const std::string first = place("01", " Müller, Jäna", "90", "Sportfreunde Sü", "03  ", "0020");
  const std::string second = place("02", " Müller, Jäna", "90", "Sportfreunde Sß", "07  ", "0010");
  EXPECT_NE(screen.text().find(first + second), std::string::npos) << screen.text();
  EXPECT_NE(read_file("best.txt").find(crlf(first + second)), std::string::npos);
  // Both are one person's bytes in two pages: two athletes, as the bytes differ.
  for (const std::string& line : app_testing::split(screen.text()))
    if (line.find("Jäna") != std::string::npos) {
      // Counted in characters, since the umlauts make the line longer than 80 bytes.
      EXPECT_EQ(evaluation::character_count(line), 80u) << line;
    }
}

TEST_F(Ranking, AUtf8NameCutByItsColumnsLosesTheCutCharacterNotItsWidth) {
  // 23 letters and an umlaut of two bytes: the 25 name columns end inside it.
  run.encoding.set_default("UTF-8");
  const std::string name = " Abcdefghijklmnopqrstuvw\xC3\xBC";
  std::string line = sorted_line(name, "Club \xC3\xA4", 3, "1990", 10);
  // Makes sure the line really has the cut: one blank, 23 letters and the first byte C3h fill the
  // 25 columns, and the second byte of ü is lost.
  ASSERT_EQ(line.substr(0, 26), " Abcdefghijklmnopqrstuvw\xC3 ");
  write_file("SORTED.W", line);
  evaluation::ranking_pass(run, "SORTED.W");
  // The name keeps its 25 columns, the club (6 characters in 25 bytes) is
  // padded to 25 characters.
  const std::string expected = "\n01. Abcdefghijklmnopqrstuvw Jg.90 Club ä" + std::string(19, ' ') + " " +
                               std::string(12, ' ') + "03  0010";
  // A blank takes the place of the half character, since dropping it outright would shift the rest
  // of the line. The club loses a column too when its two-byte ä becomes one character: 25 bytes
  // are 24 characters, so one blank is added.
  EXPECT_NE(screen.text().find(expected), std::string::npos) << app_testing::printable(screen.text());
}

TEST_F(Ranking, ASortedFileThatDoesNotOpenIsSkipped) {
  // The screen shows the gender that was ranked; best.txt keeps the
  // ranking of both that it held.
  write_file("SORTED.W", sorted_line(" Anna", "Club", 3, "1990", 10));
  // There is no SORTED.M, so the stage can rank just one gender. The earlier text must survive,
  // because a new best.txt would hold half a season.
  write_file("best.txt", "an earlier ranking\r\n");
  evaluation::ranking_stage(run);
  const std::string women = "\nJahrgang 1990" + place("01", " Anna", "90", "Club", "03  ", "0010");
  // The message about the missing file is on the screen ahead of the women, as the men are tried
  // first, and no titles are printed for them.
  EXPECT_EQ(screen.text(), "Cannot open SORTED.M file" + kTitles + women);
  EXPECT_EQ(read_file("best.txt"), "an earlier ranking\r\n");
  EXPECT_EQ(diagnostics.text(),
            "evaluate: best.txt is left as it was: not every gender of the season was ranked\n");
  EXPECT_TRUE(run.report_incomplete);
  // A report given up must not leave its temporary file behind.
  EXPECT_TRUE(testing_support::temporaries_left().empty());
}

TEST_F(Ranking, WithoutBestTxtTheRankingStillGoesToTheScreen) {
  write_file("SORTED.M", sorted_line(" Jonas", "Club", 4, "1990", 10));
  write_file("SORTED.W", sorted_line(" Anna", "Club", 3, "1991", 20));
  dos::faulty_services faulty;
  // Refuses the creation of the report file, before either gender is ranked; the message therefore
  // comes first on the screen.
  faulty.fail_nth(dos::service_call::create, 1, "best");
  evaluation::evaluation_run failing(faulty, screen.get(), diagnostics.get());
  evaluation::ranking_stage(failing);
  EXPECT_EQ(screen.text(), "Cannot open best.txt file" + kTitles + "\nJahrgang 1990" +
                               place("01", " Jonas", "90", "Club", "04  ", "0010") + kTitles +
                               "\nJahrgang 1991" + place("01", " Anna", "91", "Club", "03  ", "0020"));
  EXPECT_FALSE(testing_support::file_exists("best.txt"));
  // The flag is the sign to the caller that best.txt is missing, since the screen shows the
  // complete ranking.
  EXPECT_TRUE(failing.report_incomplete);
}

TEST_F(Ranking, AFailingWriteOfBestTxtIsReported) {
  write_file("SORTED.M", sorted_line(" Jonas", "Club", 4, "1990", 10));
  write_file("SORTED.W", "");
  write_file("best.txt", "an earlier ranking\r\n");
  // A write can fail in two ways: with an error, or by taking fewer bytes than asked for without
  // one. The second has no error of its own to name and is reported as a full disk.
  for (const bool short_write : {false, true}) {
    dos::faulty_services faulty;
    if (short_write) faulty.short_nth(dos::service_call::write, 1, 3);
    else faulty.fail_nth(dos::service_call::write, 1);
    // New for each round, so the second message is compared alone; the screen is shared because
    // this test does not look at it.
    captured_stream errors;
    evaluation::evaluation_run failing(faulty, screen.get(), errors.get());
    evaluation::ranking_stage(failing);
    EXPECT_TRUE(failing.report_incomplete) << short_write;
    // The system's reason: the injected error, or a full disk for a short write.
    EXPECT_EQ(errors.text(),
              std::string("evaluate: best.txt is left as it was: it could not be written completely (") +
                  (short_write ? "No space left on device" : "Input/output error") + ")\n")
        << short_write;
    // The old text is intact after a write that had begun, so the new one does not go straight
    // into best.txt but into a temporary file, which is removed on failure.
    EXPECT_EQ(read_file("best.txt"), "an earlier ranking\r\n") << short_write;
    EXPECT_TRUE(testing_support::temporaries_left().empty()) << short_write;
  }
}

}  // namespace
