// Text-mode reading and writing over the DOS services.
#include "app/text_file.h"

#include <string>

#include "platform/faulty_dos.h"
#include "platform/posix_dos.h"
#include "tests/app/app_helpers.h"
#include "tests/support/test_support.h"

namespace {

using evaluation::text_reader;
using evaluation::text_writer;
using testing_support::read_file;
using testing_support::write_file;

class TextFile : public testing_support::ScratchDir {
 protected:
  // Everything get() hands out, the end shown as '$'.
  std::string characters(dos::services& dos, const char* name) {
    text_reader in(dos);
    EXPECT_TRUE(in.open(name));
    std::string out;
    for (int c; (c = in.get()) != text_reader::kEnd;) out += static_cast<char>(c);
    EXPECT_EQ(in.get(), text_reader::kEnd);
    return out + "$";
  }
  dos::posix_services services;
};

TEST_F(TextFile, ReadingTranslatesLineEndsAndStopsAtTheEndByte) {
  const struct {
    std::string bytes;
    std::string seen;
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n$"},
      {"a\rb\n\r", "a\rb\n\r$"},
      {"\r\r\n\n", "\r\n\n$"},
      {"ab\032cd\r\n", "ab$"},
      {"ab\r\x1A\n", "ab\r$"},
      {std::string("a\0b", 3), std::string("a\0b$", 4)},
      {"", "$"},
  };
  for (const auto& c : cases) {
    write_file("IN.TXT", c.bytes);
    EXPECT_EQ(characters(services, "in.txt"), c.seen) << app_testing::printable(c.bytes);
  }
  text_reader none(services);
  EXPECT_FALSE(none.open("MISSING.TXT"));
  EXPECT_EQ(none.get(), text_reader::kEnd);
}

TEST_F(TextFile, ACrLfAcrossTheReadBufferIsOneLineEnd) {
  const std::string bytes = std::string(511, 'x') + "\r\n" + std::string(600, 'y') + "\r\n";
  write_file("IN.TXT", bytes);
  EXPECT_EQ(characters(services, "IN.TXT"), std::string(511, 'x') + "\n" + std::string(600, 'y') + "\n$");
}

TEST_F(TextFile, AFailingReadEndsTheFile) {
  write_file("IN.TXT", std::string(700, 'z'));
  dos::faulty_services faulty;
  faulty.fail_nth(dos::service_call::read, 2);
  EXPECT_EQ(characters(faulty, "IN.TXT"), std::string(512, 'z') + "$");
}

TEST_F(TextFile, LinesAreCompleteOrDropped) {
  write_file("IN.TXT", "one\r\n" + std::string(7, 'L') + "\r\nlast");
  text_reader in(services);
  ASSERT_TRUE(in.open("IN.TXT"));
  char line[6];
  ASSERT_TRUE(evaluation::read_text_line(in, line, 5));
  EXPECT_STREQ(line, "one\n");
  // Five characters fill the buffer; the rest is the next line.
  ASSERT_TRUE(evaluation::read_text_line(in, line, 5));
  EXPECT_STREQ(line, "LLLLL");
  ASSERT_TRUE(evaluation::read_text_line(in, line, 5));
  EXPECT_STREQ(line, "LL\n");
  // "last" has no line end.
  EXPECT_FALSE(evaluation::read_text_line(in, line, 5));
  EXPECT_STREQ(line, "");
  EXPECT_FALSE(evaluation::read_text_line(in, line, 5));
}

TEST_F(TextFile, WritingTurnsEveryLineFeedIntoCrLf) {
  std::string text = "\f\n\nJahrgang 2001\n\r\x1A";
  // Long enough to cross the write buffer, with line feeds at its edges.
  for (int i = 0; i < 300; ++i) text += (i % 3 == 0) ? "\n" : "ab";
  std::string expected;
  for (char c : text) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  {
    text_writer out(services);
    ASSERT_TRUE(out.create("best.txt"));
    out.write(text.data(), 10);
    out.write(text.data() + 10, text.size() - 10);
    EXPECT_TRUE(out.close());
    EXPECT_TRUE(out.close());
  }
  EXPECT_EQ(read_file("best.txt"), expected);
  // create truncates the file under the name it already has.
  text_writer again(services);
  ASSERT_TRUE(again.create("BEST.TXT"));
  again.write("x\n", 2);
  EXPECT_TRUE(again.close());
  EXPECT_EQ(read_file("best.txt"), "x\r\n");
  EXPECT_FALSE(testing_support::file_exists("BEST.TXT"));
}

TEST_F(TextFile, AFailedWriteOrCloseIsReported) {
  {
    dos::faulty_services faulty;
    faulty.fail_nth(dos::service_call::write, 2);
    text_writer out(faulty);
    ASSERT_TRUE(out.create("OUT.TXT"));
    const std::string text(2000, 'a');
    out.write(text.data(), text.size());
    EXPECT_FALSE(out.close());
  }
  {
    dos::faulty_services faulty;
    faulty.fail_nth(dos::service_call::close, 1);
    text_writer out(faulty);
    ASSERT_TRUE(out.create("OUT.TXT"));
    out.write("a\n", 2);
    EXPECT_FALSE(out.close());
  }
  dos::faulty_services faulty;
  faulty.fail_nth(dos::service_call::create, 1);
  text_writer out(faulty);
  EXPECT_FALSE(out.create("OUT.TXT"));
}

}  // namespace
