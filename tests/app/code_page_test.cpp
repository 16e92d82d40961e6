// Code pages: the language driver bytes, the conversion to UTF-8 and the
// columns counted in characters.
#include "app/code_page.h"

#include <string>

#include "tests/app/app_helpers.h"

namespace {

using app_testing::printable;
using evaluation::text_encoding;

TEST(CodePage, DriverBytesNameTheirPages) {
  const struct {
    uint8_t driver;
    const char* page;  // null: names none
  } cases[] = {{0x01, "CP437"}, {0x02, "CP850"},  {0x03, "CP1252"}, {0x64, "CP852"},
               {0x65, "CP866"}, {0xC8, "CP1250"}, {0x00, nullptr},  {0xFF, nullptr}};
  for (const auto& c : cases) {
    const char* page = evaluation::code_page_of_driver(c.driver);
    if (c.page) {
      EXPECT_STREQ(page, c.page) << int{c.driver};
    } else {
      EXPECT_EQ(page, nullptr) << int{c.driver};
    }
  }
  // Every page a driver byte names can be converted here.
  for (int driver = 0; driver < 256; ++driver)
    if (const char* page = evaluation::code_page_of_driver(static_cast<uint8_t>(driver))) {
      EXPECT_TRUE(evaluation::code_page_known(page)) << driver << " " << page;
    }
}

TEST(CodePage, BytesBecomeUtf8InThePageOfTheirCompetition) {
  const struct {
    const char* page;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"CP850", "M\x81ller, J\x84na", "Müller, Jäna"},
      {"CP850", "Stra\341e \x99\x9A", "Straße ÖÜ"},
      {"CP437", "\x84\x94\x81\xE1", "äöüß"},
      {"CP1252", "M\xFCller \x80", "Müller €"},
      {"UTF-8", "Gr\xC3\xBC\xC3\x9F", "Grüß"},
      // A character cut at the end is dropped, not split.
      {"UTF-8", "J\xC3\xBCrgen M\xC3", "Jürgen M"},
      {"UTF-8", "\xE2\x82", ""},
      // Bytes the page does not have become U+FFFD; the rest goes on.
      {"UTF-8", "a\377b", "a\xEF\xBF\275b"},
      // What the converter holds back is written before U+FFFD: the alef
      // of CP1255 waits for a combining mark that may follow.
      {"CP1255", "Cohen, Dan\xE0\xFF", "Cohen, Dan\u05D0\xEF\xBF\xBD"},
      {"CP1255", "\xE0\xFF\xE0", "\u05D0\xEF\xBF\xBD\u05D0"},
      {"CP1255", "\xE0\xC8", "\uFB2F"},  // alef and qamats, joined into one letter
      // A stateful page: the kanji before the bad byte stays, the text
      // behind it is read from the initial state.
      {"ISO-2022-JP",
       "\x1B$B0!\x1B(B\xFF"
       "abc",
       "\u4E9C\xEF\xBF\xBD"
       "abc"},
      {"ISO-2022-JP", "\x1B$B0!\xFF", "\u4E9C\xEF\xBF\xBD"},
      {"UTF-7", "+AOQ\xFFx",
       "\u00E4\xEF\xBF\xBD"
       "x"},
      // The text ends at a NUL.
      {"CP850", std::string("ab\0cd", 5), "ab"},
  };
  for (const auto& c : cases) {
    text_encoding encoding;
    encoding.set_default(c.page);
    EXPECT_EQ(encoding.to_utf8(c.bytes.data(), c.bytes.size(), 0), c.utf8)
        << c.page << " " << printable(c.bytes);
  }
}

TEST(CodePage, ACompetitionKeepsItsOwnPageOthersTakeTheDefault) {
  text_encoding encoding;
  encoding.set_competition(3, "CP1252");
  encoding.set_competition(99, "CP437");  // no such competition: ignored
  const std::string bytes = "\x81\xFC";
  EXPECT_EQ(encoding.page_of(3), "CP1252");
  EXPECT_EQ(encoding.page_of(4), "CP850");
  EXPECT_EQ(encoding.page_of(99), "CP850");
  // CP1252 has no 0x81: it becomes U+FFFD there.
  EXPECT_EQ(encoding.to_utf8(bytes.data(), 2, 3), "\xEF\xBF\275ü");
  EXPECT_EQ(encoding.to_utf8(bytes.data(), 2, 4), "ü³");
  encoding.set_default("CP437");
  EXPECT_EQ(encoding.to_utf8(bytes.data(), 2, 4), "üⁿ");
  EXPECT_EQ(encoding.to_utf8(bytes.data(), 2, 3), "\xEF\xBF\275ü");
}

TEST(CodePage, ColumnsAreCountedInCharacters) {
  EXPECT_EQ(evaluation::character_count("Müller"), 6u);
  EXPECT_EQ(evaluation::character_count("€uro"), 4u);
  const struct {
    std::string text;
    size_t cut, pad;
    std::string left;
    // clang-format off
  } cases[] = {
      {"Müller", 3, 3, "Mül"},     {"Müller", 25, 8, "Müller  "}, {"Müller", 2, 4, "Mü  "},
      {"äöü", 0, 0, ""},           {"", 4, 2, "  "},              {"Grüße, Jörg", 25, 11, "Grüße, Jörg"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(evaluation::fit_columns(c.text, c.cut, c.pad), c.left) << c.text;
  EXPECT_EQ(evaluation::fit_columns_right("04  ä", 8), "   04  ä");
  EXPECT_EQ(evaluation::fit_columns_right("ääääbbbb", 5), "ääääb");
}

}  // namespace
