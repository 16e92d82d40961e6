// The season's table and the result line's columns, from which the runs'
// file names and control texts are made.
#include "app/season.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/result_line.h"

namespace {

using evaluation::female;
using evaluation::male;

TEST(SeasonTable, TheTenCompetitionsAndTheirGenders) {
  EXPECT_EQ(evaluation::competitions_of(female), (std::vector<int>{3, 7, 9, 17, 21}));
  EXPECT_EQ(evaluation::competitions_of(male), (std::vector<int>{4, 8, 10, 18, 22}));
  for (const int n : {1, 2, 5, 11, 20, 23}) EXPECT_FALSE(evaluation::is_evaluated(n)) << n;
  EXPECT_EQ(evaluation::gender_of(21), female);
  EXPECT_EQ(evaluation::gender_of(22), male);
}

TEST(SeasonTable, FileNamesOfACompetitionAndAGender) {
  EXPECT_EQ(evaluation::competition_file(10), "WKN10.dbf");
  EXPECT_EQ(evaluation::first_run_file(3), "S3.t");
  EXPECT_EQ(evaluation::second_run_input(3), "S3.T");
  EXPECT_STREQ(evaluation::files_of(female).sorted_file, "sorted.w");
  EXPECT_STREQ(evaluation::files_of(male).ranked_file, "SORTED.M");
  EXPECT_STREQ(evaluation::files_of(male).title, "Männlich");
}

// The texts made from the columns are the ones the evaluation has always
// run: any other key or column would change the sorted files.
TEST(ResultLine, TheRunsTextsMadeFromTheColumns) {
  namespace line = evaluation::result_line;
  EXPECT_EQ(line::label_text(3), "Wk.03  Jg.");
  EXPECT_EQ(line::label_text(22), "Wk.22  Jg.");
  EXPECT_EQ(line::second_run_statements(),
            "FILETYPE (TXT) S(60,4,C,D, 1,15,C,D, 68,3,C,D)OMIT (68,3,C,EQ,\"  0\")");
  EXPECT_EQ(line::kClub.next() + line::label_text(3).size(), line::kYear.first);
  EXPECT_EQ(line::output_items({"1,25", "32,25", "27,4", "89,4"}, 7),
            "1,25,\" \",32,25,\"Wk.07  Jg.\",27,4,\"  \",89,4,\" Punkte\",CRLF");
}

}  // namespace
