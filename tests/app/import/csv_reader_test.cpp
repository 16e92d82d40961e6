// The CSV reader: RFC 4180 quoting, both separators, the three encodings,
// and the malformed texts it refuses with the row that is wrong.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/import/readers.h"

namespace {

using evaluation::import::cell_kind;
using evaluation::import::read_csv;
using evaluation::import::sheet;

// A sheet shown as "row:column=value" items, for compact expectations.
std::vector<std::string> cells_of(const sheet& s) {
  std::vector<std::string> out;
  for (const auto& row : s.rows)
    for (const auto& c : row.cells) {
      // The reader leaves "45" as text, and a cell of any other kind fails here. The check does
      // not end the function, so the list is still built in full.
      EXPECT_EQ(c.kind, cell_kind::text);
      // Row and column come from the sheet's own numbers, not from loop counters, so gaps stay
      // visible: ";;Ort" gives the single item "1:3=Ort".
      out.push_back(std::to_string(row.number) + ":" + std::to_string(c.column) + "=" + c.value);
    }
  return out;
}

// The name becomes the last part of the test's name, so it has to be unique in the suite and made
// of letters and digits.
struct good_case {
  const char* name;
  std::string bytes;
  std::vector<std::string> cells;
};

class CsvReads : public testing::TestWithParam<good_case> {};

TEST_P(CsvReads, TheCellsOfTheText) {
  sheet s;
  std::string error;
  ASSERT_TRUE(read_csv(GetParam().bytes, "WKN3", s, error)) << error;
  // CSV text carries no sheet name, so the one passed in must come back.
  EXPECT_EQ(s.name, "WKN3");
  EXPECT_EQ(cells_of(s), GetParam().cells);
}

// Rows are counted by record, not by line of text. In the quoted case row 2 spans two lines and
// Eva still stands in row 3, while an empty line counts as a row without cells, which puts Anna in
// row 3 too.
INSTANTIATE_TEST_SUITE_P(
    Texts, CsvReads,
    testing::Values(
        good_case{
            "CommasAndCrLf", "Name,Punkte\r\nAnna,45\r\n", {"1:1=Name", "1:2=Punkte", "2:1=Anna", "2:2=45"}},
        good_case{"SemicolonsLfAndNoLastLineEnd",
                  "Name;Punkte\nMueller, Anna;45",
                  {"1:1=Name", "1:2=Punkte", "2:1=Mueller, Anna", "2:2=45"}},
        good_case{"QuotedSeparatorQuoteAndLineBreak",
                  "Name,Verein\r\n\"Mueller, Anna\",\"TSV \"\"Blau\"\"\r\nWeiss\"\r\nEva,SC\r\n",
                  {"1:1=Name", "1:2=Verein", "2:1=Mueller, Anna", "2:2=TSV \"Blau\"\r\nWeiss", "3:1=Eva",
                   "3:2=SC"}},
        // A semicolon inside quotes does not count towards the separator.
        good_case{"SeparatorCountedOutsideQuotes", "\"a;b;c\",x\r\n", {"1:1=a;b;c", "1:2=x"}},
        good_case{"EmptyFieldsKeepTheirColumns", ";;Ort\r\n", {"1:3=Ort"}},
        good_case{"EmptyLinesHoldNoRowButCount", "Name\r\n\r\nAnna\r\n", {"1:1=Name", "3:1=Anna"}},
        good_case{"ByteOrderMark",
                  "\xEF\xBB\xBFName;Ort\r\nZoe;K\xC3\xB6ln\r\n",
                  {"1:1=Name", "1:2=Ort", "2:1=Zoe", "2:2=K\xC3\xB6ln"}},
        good_case{"CodePage1252",
                  "Name;Ort\r\nM\xFCller;\x80uro\r\n",
                  {"1:1=Name", "1:2=Ort", "2:1=M\xC3\xBCller", "2:2=\xE2\x82\xACuro"}},
        good_case{"EmptyText", "", {}}),
    [](const testing::TestParamInfo<good_case>& p) { return p.param.name; });

struct bad_case {
  const char* name;
  std::string bytes;
  const char* message;
};

class CsvRefuses : public testing::TestWithParam<bad_case> {};

TEST_P(CsvRefuses, WithTheReason) {
  sheet s;
  std::string error;
  EXPECT_FALSE(read_csv(GetParam().bytes, "WKN3", s, error));
  // The whole message is compared, so a changed wording or position fails.
  EXPECT_EQ(error, GetParam().message);
}

// Byte positions count from 1: "Name" and CR LF fill bytes 1 to 6, M is byte 7 and 81h byte 8.
// With the three bytes of a byte order mark in front, FCh is byte 11. An open quote is reported at
// the row where it begins, row 3, although the text runs on for another line.
INSTANTIATE_TEST_SUITE_P(
    Texts, CsvRefuses,
    testing::Values(bad_case{"QuoteThatNeverEnds", "Name\r\nAnna\r\n\"Eva,\r\nSC\r\n",
                             "row 3: a quoted field that never ends"},
                    bad_case{"TextAfterClosingQuote", "Name,Ort\r\n\"Anna\"x,K\r\n",
                             "row 2, column A: text after the closing quote of a field"},
                    // 81h is one of the five bytes that code page 1252 leaves undefined.
                    bad_case{"ByteUndefinedInCodePage1252", "Name\r\nM\x81ller\r\n",
                             "byte 8 (81h) is neither UTF-8 nor a character of code page 1252"},
                    bad_case{"ByteOrderMarkBeforeOtherBytes", "\xEF\xBB\xBFName\r\nM\xFCller\r\n",
                             "begins with a UTF-8 byte order mark, but byte 11 is no UTF-8"}),
    [](const testing::TestParamInfo<bad_case>& p) { return p.param.name; });

}  // namespace
