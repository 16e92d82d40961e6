// The scanner: tokens, comments and quotes, keyword lookup by minimum
// length, the two number readers and their terminators, and the
// parenthesis tests.
#include "engine/statements/scanner.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using engine::token;

// Tests the lowest layer of the parser directly, without an engine state, files or services. The
// fixture holds one text and one scanner over it; point must be called before anything reads from
// the scanner, and calling it again starts over with a new text. Tokens, positions and parenthesis
// tests go through that scanner, while keyword lookup and the two number readers are plain
// functions tested from tables of cases.
class Scanner : public ::testing::Test {
 protected:
  // All tokens of text; a quoted token is shown between <>.
  std::vector<std::string> tokens(const std::string& text) {
    point(text);
    std::vector<std::string> out;
    token tok;
    while (scan->next(tok)) {
      const std::string t(scan->chars(tok), tok.length);
      out.push_back(tok.quoted ? "<" + t + ">" : t);
      // Stops a scanner that no longer advances, so the fault appears as a failed comparison and
      // not as an endless loop.
      if (out.size() > 100) break;
    }
    return out;
  }
  void point(const std::string& text) {
    // The text is stored first because the scanner gets a pointer to it, and the argument may be a
    // temporary string.
    text_ = text;
    scan.emplace(text_.c_str(), static_cast<uint16_t>(text_.size()));
  }
  // A scanner over the first length characters of text.
  void point(const char* text, uint16_t length) { scan.emplace(text, length); }
  std::string next() {
    token tok;
    // A separate word for the end, because an empty quoted token would come back as an empty
    // string.
    if (!scan->next(tok)) return "(none)";
    return std::string(scan->chars(tok), tok.length);
  }

  // Empty until point is called, and using it before that is undefined.
  std::optional<engine::scanner> scan;
  std::string text_;
};

using strings = std::vector<std::string>;

// Line feeds, plus signs and "]" separate words just as blanks do. A run of separators gives no
// empty tokens.
TEST_F(Scanner, CutsTheTextAtTheTenSeparators) {
  EXPECT_EQ(
      tokens("FILETYPE (FIX, 138) B(866,D) S(26,4,C,D, 88,4,C,D)"),
      (strings{"FILETYPE", "FIX", "138", "B", "866", "D", "S", "26", "4", "C", "D", "88", "4", "C", "D"}));
  EXPECT_EQ(tokens("a\tb\nc\rd+e]f,g h)i(j"), (strings{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}));
  // Everything else is a token character.
  EXPECT_EQ(tokens("#3 -1.5 c:\\x a\"b \x1A{}"), (strings{"#3", "-1.5", "c:\\x", "a\"b", "\x1A{}"}));
  // The plus sign joins the names of an input list, so the same scanner can cut file names apart
  // while their dots stay.
  EXPECT_EQ(tokens("S3.T+S7.T+S9.T"), (strings{"S3.T", "S7.T", "S9.T"}));
  EXPECT_TRUE(tokens("").empty());
  EXPECT_TRUE(tokens(" ,() \r\n").empty());
}

TEST_F(Scanner, SkipsCommentsWhereATokenCouldBegin) {
  EXPECT_EQ(tokens("[note] SORT [x, y](1"), (strings{"SORT", "1"}));
  EXPECT_EQ(tokens("[a][b]x"), (strings{"x"}));
  // "[" ends a word as a separator and then opens a comment.
  EXPECT_EQ(tokens("a[b]c"), (strings{"a", "c"}));
  // Comments do not nest: the first "]" ends it.
  EXPECT_EQ(tokens("[a [b] c] d"), (strings{"c", "d"}));
  // A comment that the text ends inside ends the tokens.
  EXPECT_EQ(tokens("SORT [no end"), (strings{"SORT"}));
  // A comment opened by the last character has no contents, and it too must end the tokens
  // cleanly.
  EXPECT_EQ(tokens("x ["), (strings{"x"}));
  // Inside quotes brackets are ordinary characters.
  EXPECT_EQ(tokens("\"[a]\" b"), (strings{"<[a]>", "b"}));
}

TEST_F(Scanner, ReadsQuotedTokensWithoutTheirQuotes) {
  EXPECT_EQ(tokens("\"a b,(c)\" x"), (strings{"<a b,(c)>", "x"}));
  // An empty quoted token is still a token; operands such as an empty literal depend on that.
  EXPECT_EQ(tokens("\"\""), (strings{"<>"}));
  // A word may begin right behind a closing quote.
  EXPECT_EQ(tokens("\"ab\"cd"), (strings{"<ab>", "cd"}));
  // No escape: the second quote ends the token.
  EXPECT_EQ(tokens("\"a\\\"b\""), (strings{"<a\\>", "b\""}));
  // Without its closing quote, or right at the end, there is no token.
  EXPECT_EQ(tokens("A \"bc d"), (strings{"A"}));
  EXPECT_EQ(tokens("A \""), (strings{"A"}));
}

// Parenthesis tests and number readers go on from the position, so it must not pass the separator.
// In this text a is at 0, the comma at 2, the quotes at 3 and 6, and ")" at 7.
TEST_F(Scanner, LeavesThePositionOnTheSeparatorOrBehindTheQuote) {
  point("ab,\"cd\")");
  token tok;
  ASSERT_TRUE(scan->next(tok));
  EXPECT_EQ(scan->position(), 2);
  EXPECT_FALSE(tok.quoted);
  ASSERT_TRUE(scan->next(tok));
  EXPECT_TRUE(tok.quoted);
  EXPECT_EQ(tok.start, 4);
  EXPECT_EQ(tok.length, 2);
  EXPECT_EQ(scan->position(), 7);
  // The quote stays readable just before the token's start, which is how a literal can be told
  // from a word.
  EXPECT_EQ(scan->text()[tok.start - 1], '"');
  EXPECT_TRUE(scan->expect_close());
}

TEST_F(Scanner, NeverReadsBehindTheTextLength) {
  // Only the first 5 characters belong to the text.
  const char text[] = "SORT RECO";
  // The length takes in "SORT " with its blank, so RECO is in memory but must not become a token.
  point(text, 5);
  EXPECT_EQ(next(), "SORT");
  EXPECT_EQ(next(), "(none)");
  // A quoted token whose closing quote lies behind the length is none.
  const char quoted[] = "\"ab\"";
  // The three characters are the opening quote, a and b, so the token counts as unclosed.
  point(quoted, 3);
  EXPECT_EQ(next(), "(none)");
}

struct keyword_case {
  engine::keyword_table table;
  const char* word;
  // The position of the entry in its table, or -1 when no entry matches.
  int index;
};

// A word matches when it has at least the entry's minimum number of characters and agrees with it
// over those, ignoring case; the rest is not looked at. So Fxyz finds entry 4, and OUT finds
// nothing because OUTF and OUTR need four. The minimum belongs to the table: S is enough among the
// key types but not among the condition types.
TEST(FindKeyword, MatchesTheFirstEntryByItsMinimumLength) {
  namespace kw = engine::keywords;
  // clang-format off
  const keyword_case cases[] = {
      {kw::statements, "FILETYPE", 4}, {kw::statements, "F", 4},      {kw::statements, "Fxyz", 4},
      {kw::statements, "OUTREC", 11},  {kw::statements, "OUTR", 11},  {kw::statements, "OUTF", 10},
      {kw::statements, "OUTFILE", 10}, {kw::statements, "OUT", -1},   {kw::statements, "OU", -1},
      {kw::statements, "O", -1},       {kw::statements, "OM", 9},     {kw::statements, "B", 2},
      {kw::statements, "S", 14},       {kw::statements, "sort", 14},  {kw::statements, "I", -1},
      {kw::statements, "IN", 5},       {kw::statements, "A", -1},     {kw::statements, "AD", 0},
      {kw::statements, "al", 1},       {kw::statements, "D", -1},     {kw::statements, "DE", 3},
      {kw::statements, "K", 6},        {kw::statements, "L", 7},      {kw::statements, "M", 8},
      {kw::statements, "P", 12},       {kw::statements, "R", 13},     {kw::statements, "U", 15},
      {kw::statements, "W", 16},       {kw::statements, "X", -1},     {kw::statements, "", -1},
      {kw::key_types, "S", 12},        {kw::key_types, "SP", 12},     {kw::key_types, "D", -1},
      {kw::key_types, "DP", 6},        {kw::key_types, "DF", 7},      {kw::key_types, "BI", 2},
      {kw::key_types, "B", -1},        {kw::key_types, "BR", -1},     {kw::key_types, "BR6", 3},
      {kw::key_types, "br1", 4},       {kw::key_types, "ALTX", 1},    {kw::key_types, "AL", -1},
      {kw::key_types, "Z", 15},        {kw::condition_types, "S", -1}, {kw::condition_types, "SP", 12},
      {kw::condition_types, "XXX", 2}, {kw::condition_types, "XXXYZ", 2},
      {kw::condition_types, "I", 9},   {kw::condition_types, "N", 10}, {kw::condition_types, "C", 5},
      {kw::condition_types, "BIN", -1}, {kw::condition_types, "alp", 0},
      {kw::connectors, "A", 1},        {kw::connectors, "ANYTHING", 1}, {kw::connectors, "o", 2},
      {kw::connectors, "XXX", 0},      {kw::connectors, "XX", -1},    {kw::connectors, "N", -1},
      {kw::file_types, "FIX", 6},      {kw::file_types, "FI", -1},    {kw::file_types, "FE", 7},
      {kw::file_types, "fu", 8},       {kw::file_types, "DB3", 5},    {kw::file_types, "DB", -1},
      {kw::file_types, "DBI", 4},      {kw::file_types, "PCB", 13},   {kw::file_types, "TXT", 14},
      {kw::file_types, "TA", -1},      {kw::file_types, "TAB", 15},   {kw::file_types, "RV", 17},
      {kw::file_types, "BT", 0},       {kw::file_types, "GP", 16},
      {kw::output_record_items, "XXXX", 0}, {kw::output_record_items, "RECL", 1},
      {kw::output_record_items, "RRN", 2},  {kw::output_record_items, "RR", -1},
      {kw::output_record_items, "rba", 3},  {kw::output_record_items, "CRLF", 4},
      {kw::output_record_items, "CRL", -1}, {kw::output_record_items, "BT-R", 5},
      {kw::output_record_items, "hl-r", 6}, {kw::output_record_items, "ARRN", 7},
      {kw::address_kinds, "RRN", 0},   {kw::address_kinds, "RB", -1}, {kw::address_kinds, "RBA", 1},
      {kw::drive_letters, "c", 2},     {kw::drive_letters, "Zeta", 25}, {kw::drive_letters, "1", -1},
      {kw::output_file_kinds, "CR", 0}, {kw::output_file_kinds, "C", -1},
      {kw::header_dispositions, "D", 0}, {kw::header_dispositions, "r", 1},
      {kw::header_dispositions, "X", -1}, {kw::orders, "A", 0},       {kw::orders, "Desc", 1},
      {kw::comparisons, "EQ", 0},      {kw::comparisons, "ne", 1},    {kw::comparisons, "GT", 2},
      {kw::comparisons, "GE", 3},      {kw::comparisons, "LT", 4},    {kw::comparisons, "LE", 5},
      {kw::comparisons, "E", -1},
  };
  // clang-format on
  for (const auto& c : cases) {
    const std::string word = c.word;
    // The failure message shows only the word, and several words occur with more than one table,
    // so the expected index helps to find the row.
    EXPECT_EQ(engine::find_keyword(c.table, word.c_str(), static_cast<uint16_t>(word.size())), c.index)
        << word;
  }
}

// The index doubles as the letter's place in the alphabet, so a missing or swapped entry would
// move the letters behind it.
TEST(FindKeyword, DrivesAllTwentySixLetters) {
  for (int i = 0; i < 26; ++i) {
    const char lower[] = {static_cast<char>('a' + i), 0};
    EXPECT_EQ(engine::find_keyword(engine::keywords::drive_letters, lower, 1), i) << lower;
  }
}

struct number_case {
  const char* text;
  bool ok;
  // Expected on failure too: the digits read so far, or 0 when there were none or the number was
  // too large.
  uint32_t value;
};

// The five are ")", the comma, the blank, the carriage return and the zero byte. Behind other
// characters the result is false but the value remains, so "138x" gives false and 138. A number
// over 65535 gives 0, not a wrapped value.
TEST(ReadNumber, EndsOnlyOnItsFiveTerminators) {
  // clang-format off
  const number_case cases[] = {
      {"138)", true, 138},   {"138", true, 138},     {"138,", true, 138},  {"138\r", true, 138},
      {"138 ", true, 138},   {"138\n", false, 138},  {"138\t", false, 138}, {"138(", false, 138},
      {"138+", false, 138},  {"138[", false, 138},   {"138]", false, 138}, {"138\"", false, 138},
      {"138x", false, 138},  {"65535", true, 65535}, {"65536", false, 0},  {"99999,", false, 0},
      {"700000", false, 0},  {"0", true, 0},         {"x1", false, 0},     {"  7,", true, 7},
      {"", false, 0},        {"-1", false, 0},       {"6553)", true, 6553}, {"00012 ", true, 12},
  };
  // clang-format on
  for (const auto& c : cases) {
    // No case expects 9, so a reader that left the value untouched would be noticed.
    uint16_t value = 9;
    EXPECT_EQ(engine::read_number(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    // With LF line ends an LF ends a number too, and nothing else changes.
    const bool lf = std::string(c.text).find('\n') != std::string::npos;
    // With the third argument "138\n" turns from false to true, while "138\t" stays false and the
    // values stay as they were.
    EXPECT_EQ(engine::read_number(c.text, value, true), c.ok || lf) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

// "100" at the end of the text gives the value 100 but the result false, so callers must look at
// the result and not only at the value. 42949672950 is ten times the largest value; wrapped to 32
// bits it would look like the valid number 4294967286, so overflow has to be detected and not just
// stored.
TEST(ReadLongNumber, TakesThirtyTwoBitsAndNoZeroByteTerminator) {
  // clang-format off
  const number_case cases[] = {
      {"100", false, 100},          {"100)", true, 100},           {"100 ", true, 100},
      {"100,", true, 100},          {"100\r", true, 100},          {"100\n", false, 100},
      {"70000,", true, 70000},      {"4294967295,", true, 4294967295u},
      {"4294967296,", false, 0},    {"42949672950,", false, 0},    {"99999999999)", false, 0},
      {"x", false, 0},              {" 5)", true, 5},
  };
  // clang-format on
  for (const auto& c : cases) {
    uint32_t value = 9;
    EXPECT_EQ(engine::read_long_number(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    const bool lf = std::string(c.text).find('\n') != std::string::npos;
    EXPECT_EQ(engine::read_long_number(c.text, value, true), c.ok || lf) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

// Both tests move over blanks and commas and then want the parenthesis as the very next character.
// On success they step over it, so the next token is x.
TEST_F(Scanner, ParenthesisTestsLookOnlyAtBlanksAndCommas) {
  point(" , (x");
  EXPECT_TRUE(scan->expect_open());
  EXPECT_EQ(next(), "x");
  // Tabs, line feeds and comments are skipped between tokens but not here, which is why an operand
  // list has to open on the line of its keyword.
  for (const char* text : {"\n(x", "\t(x", "[c](x", "x(", ")x"}) {
    point(text);
    EXPECT_FALSE(scan->expect_open()) << text;
    // The position stays on the character that stopped the test.
    EXPECT_EQ(scan->position(), 0) << text;
  }
  point("  ,,  )y");
  EXPECT_TRUE(scan->expect_close());
  EXPECT_EQ(next(), "y");
  // A carriage return stops the test just as a line feed does, so a ")" on a new line does not
  // count.
  point("\r\n)");
  EXPECT_FALSE(scan->expect_close());
  point(",  ");
  EXPECT_FALSE(scan->expect_close());  // the text ends
  EXPECT_FALSE(scan->expect_open());
  // The zero byte behind the text length is no parenthesis either.
  const char text[] = "  )";
  // The two blanks fill the length and the ")" at index 2 lies outside it, so the test must fail
  // although the character is there in memory.
  point(text, 2);
  EXPECT_FALSE(scan->expect_close());
}

}  // namespace
