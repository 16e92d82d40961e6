// Text-mode reading and writing over the DOS services.
#include "app/text_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "platform/faulty_dos.h"
#include "platform/interrupt_cleanup.h"
#include "platform/posix_dos.h"
#include "tests/app/app_helpers.h"
#include "tests/support/test_support.h"

namespace {

using evaluation::text_reader;
using evaluation::text_writer;
using testing_support::read_file;
using testing_support::write_file;

// characters() takes the services as an argument, so that a faulty set is read through the same
// path as the real ones in the member.
class TextFile : public testing_support::ScratchDir {
 protected:
  // Everything get() hands out, the end shown as '$'.
  std::string characters(dos::services& dos, const char* name) {
    text_reader in(dos);
    EXPECT_TRUE(in.open(name));
    std::string out;
    // c is an int so that kEnd stays distinct from the characters. The get() after the loop checks
    // that the end, once reached, is reported again.
    for (int c; (c = in.get()) != text_reader::kEnd;) out += static_cast<char>(c);
    EXPECT_EQ(in.get(), text_reader::kEnd);
    return out + "$";
  }
  dos::posix_services services;
};

TEST_F(TextFile, ReadingTranslatesLineEndsAndStopsAtTheEndByte) {
  // Only a CR directly before an LF is dropped. In "\r\r\n\n" the first CR stays, the pair becomes
  // one line feed and the last LF stays. A CR in front of 1Ah is still handed out. A zero byte is
  // an ordinary character, which is why these are std::string values with explicit lengths.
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
    // The file on disk is IN.TXT: names are found without regard to case.
    EXPECT_EQ(characters(services, "in.txt"), c.seen) << app_testing::printable(c.bytes);
  }
  text_reader none(services);
  EXPECT_FALSE(none.open("MISSING.TXT"));
  EXPECT_EQ(none.get(), text_reader::kEnd);
}

// The CR is byte 512, the last of the first read block, and its LF opens the next one. The reader
// has to look past the refill, or the CR would come out as a character.
TEST_F(TextFile, ACrLfAcrossTheReadBufferIsOneLineEnd) {
  const std::string bytes = std::string(511, 'x') + "\r\n" + std::string(600, 'y') + "\r\n";
  write_file("IN.TXT", bytes);
  EXPECT_EQ(characters(services, "IN.TXT"), std::string(511, 'x') + "\n" + std::string(600, 'y') + "\n$");
}

// The first read delivers 512 bytes and the second fails, so the remaining 188 never arrive and
// get() reports the end.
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
  // Five characters and the terminating zero.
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
  // The partial line is not only refused: the buffer is emptied too, so its four characters cannot
  // be taken for a line.
  EXPECT_STREQ(line, "");
  EXPECT_FALSE(evaluation::read_text_line(in, line, 5));
}

TEST_F(TextFile, WritingTurnsEveryLineFeedIntoCrLf) {
  // The CR and the 1Ah go out unchanged. With the loop below, the 519 characters hold 103 line
  // feeds, so the file must have 622 bytes.
  std::string text = "\f\n\nJahrgang 2001\n\r\x1A";
  // Long enough to cross the write buffer, with line feeds at its edges.
  for (int i = 0; i < 300; ++i) text += (i % 3 == 0) ? "\n" : "ab";
  std::string expected;
  for (char c : text) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  {
    text_writer out(services);
    ASSERT_TRUE(out.create("best.txt"));
    // The cut falls within a word: how the text is divided among calls must not show in the file.
    out.write(text.data(), 10);
    out.write(text.data() + 10, text.size() - 10);
    EXPECT_TRUE(out.close());
    EXPECT_TRUE(out.close());
  }
  EXPECT_EQ(read_file("best.txt"), expected);
  // create truncates the file under the name it already has.
  text_writer again(services);
  // best.txt exists, so the name in capitals leads to it, and no second file may appear.
  ASSERT_TRUE(again.create("BEST.TXT"));
  again.write("x\n", 2);
  EXPECT_TRUE(again.close());
  EXPECT_EQ(read_file("best.txt"), "x\r\n");
  EXPECT_FALSE(testing_support::file_exists("BEST.TXT"));
}

TEST_F(TextFile, TheFileHoldsItsOldBytesUntilTheNewOnesAreComplete) {
  write_file("OUT.TXT", "old\r\n");
  // The count must be the same during writing and after close(), since the unnamed file needs no
  // entry there.
  const int tracked = dos::scratch::tracked();
  text_writer out(services);
  ASSERT_TRUE(out.create("out.txt"));
  out.write(std::string(2000, 'a').data(), 2000);
  // Written so far: into a file beside it that has no name yet, which no
  // interrupt can leave behind.
  EXPECT_EQ(read_file("OUT.TXT"), "old\r\n");
  EXPECT_TRUE(testing_support::temporaries_left().empty());
  // The limit is below 2000 because the tail may still wait in the writer's buffer until close().
  EXPECT_GT(testing_support::unnamed_file_size(::getpid()), 1000);
  EXPECT_EQ(dos::scratch::tracked(), tracked);
  EXPECT_TRUE(out.close());
  EXPECT_EQ(read_file("OUT.TXT"), std::string(2000, 'a'));
  EXPECT_FALSE(testing_support::file_exists("out.txt"));
  EXPECT_TRUE(testing_support::temporaries_left().empty());
  EXPECT_EQ(dos::scratch::tracked(), tracked);
}

TEST_F(TextFile, AFailureOrADiscardLeavesTheFileAsItWas) {
  // Each case stops the writer at a different step before the new file is in place. The 2000 bytes
  // are enough to need a second write call. The caller learns of a failure from close(), not from
  // write().
  const struct {
    const char* what;
    std::function<void(dos::faulty_services&)> arrange;
    bool discard;
  } cases[] = {
      {"a failed write", [](dos::faulty_services& d) { d.fail_nth(dos::service_call::write, 2); }, false},
      {"a short write", [](dos::faulty_services& d) { d.short_nth(dos::service_call::write, 1, 3); }, false},
      {"a failed close", [](dos::faulty_services& d) { d.fail_nth(dos::service_call::close, 1); }, false},
      {"a failed rename", [](dos::faulty_services& d) { d.fail_nth(dos::service_call::replace, 1); }, false},
      {"a discard", [](dos::faulty_services&) {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("OUT.TXT", "old\r\n");
    dos::faulty_services faulty;
    c.arrange(faulty);
    {
      text_writer out(faulty);
      ASSERT_TRUE(out.create("OUT.TXT"));
      const std::string text(2000, 'a');
      out.write(text.data(), text.size());
      if (c.discard) out.discard();
      else EXPECT_FALSE(out.close());
      // The outcome sticks: a second close() must not report success, and neither may one that
      // follows discard().
      EXPECT_FALSE(out.close());
    }
    EXPECT_EQ(read_file("OUT.TXT"), "old\r\n");
    EXPECT_TRUE(testing_support::temporaries_left().empty());
    // Checked after the writer is gone, so that anything it still held past its destructor would
    // show.
    EXPECT_EQ(faulty.open_handles(), 0);
    EXPECT_EQ(faulty.scratch_tickets(), 0);
  }
  // A writer that is not closed gives its bytes up.
  {
    text_writer out(services);
    ASSERT_TRUE(out.create("OUT.TXT"));
    out.write("new\n", 4);
  }
  EXPECT_EQ(read_file("OUT.TXT"), "old\r\n");
  EXPECT_TRUE(testing_support::temporaries_left().empty());
  // Nothing to start: the name is untouched.
  for (const dos::service_call call : {dos::service_call::create_temporary, dos::service_call::create}) {
    dos::faulty_services faulty;
    faulty.fail_nth(call, 1);
    // Either call failing alone must make create() refuse and leave no ticket behind.
    text_writer out(faulty);
    EXPECT_FALSE(out.create("OUT.TXT")) << dos::service_name(call);
    EXPECT_EQ(faulty.scratch_tickets(), 0) << dos::service_name(call);
  }
  EXPECT_EQ(read_file("OUT.TXT"), "old\r\n");
  EXPECT_TRUE(testing_support::temporaries_left().empty());
}

TEST_F(TextFile, ALinkIsFollowedAndNoRegularFileIsRefused) {
  std::filesystem::create_directory("elsewhere");
  write_file("elsewhere/target.txt", "old");
  std::filesystem::create_symlink("elsewhere/target.txt", "best.txt");
  text_writer out(services);
  ASSERT_TRUE(out.create("best.txt"));
  out.write("new\n", 4);
  EXPECT_TRUE(out.close());
  EXPECT_TRUE(std::filesystem::is_symlink("best.txt"));
  EXPECT_EQ(read_file("elsewhere/target.txt"), "new\r\n");
  // A device, a FIFO (never opened, so nothing waits for a reader) and a
  // folder are refused as they stand.
  std::filesystem::create_symlink("/dev/null", "null.txt");
  ASSERT_EQ(::mkfifo("fifo.txt", 0600), 0);
  std::filesystem::create_directory("folder.txt");
  for (const char* name : {"null.txt", "fifo.txt", "folder.txt"}) {
    text_writer refused(services);
    EXPECT_FALSE(refused.create(name)) << name;
    EXPECT_NE(refused.error(), 0) << name;
    refused.write("new\n", 4);
    EXPECT_FALSE(refused.close()) << name;
  }
  EXPECT_TRUE(std::filesystem::is_symlink("null.txt"));
  EXPECT_TRUE(std::filesystem::is_fifo("fifo.txt"));
  EXPECT_TRUE(std::filesystem::is_empty("folder.txt"));
  EXPECT_TRUE(testing_support::temporaries_left().empty());
  EXPECT_TRUE(testing_support::temporaries_left("elsewhere").empty());
}

}  // namespace

namespace {

// count_lines against read_text_line called until the end: random text
// with CR, LF, CR LF split across the read blocks, lines longer than the
// capacity, the end byte and a last partial line, after some lines have
// been read one by one.
TEST_F(TextFile, CountingLinesAgreesWithReadingThem) {
  // The fixed seed repeats the same files on each run, so a reported round can be looked at again.
  std::mt19937 rng(5000);
  for (int round = 0; round < 60; ++round) {
    std::string bytes;
    const size_t size = round % 3 == 0 ? std::uniform_int_distribution<size_t>(0, 2000)(rng)
                                       : std::uniform_int_distribution<size_t>(30000, 140000)(rng);
    // Sizes go by round % 3 and modes by round % 4, so within 12 rounds every mode meets both
    // small and large files.
    const int mode = round % 4;  // 0: short lines, 1: long lines, 2: CR runs, 3: 80-byte lines
    while (bytes.size() < size) {
      // r runs from 0 to 99 and the first matching limit wins. In mode 0, 0 to 7 give LF, 8 to 11
      // CR, 12 and 13 CR LF, and the rest letters. In mode 2, CR takes 8 to 39, so the CR LF
      // branch is not reached and pairs arise only when an LF happens to follow a CR.
      const int r = std::uniform_int_distribution<int>(0, 99)(rng);
      if (mode == 3) {
        bytes += std::string(78, 'x') + "\r\n";
      } else if (r < (mode == 1 ? 1 : 8)) {
        bytes += '\n';
      } else if (r < (mode == 2 ? 40 : 12)) {
        bytes += '\r';
      } else if (r < 14) {
        bytes += "\r\n";
      } else {
        bytes += static_cast<char>('a' + r % 26);
      }
    }
    // Rounds 5, 12, 19 and so on get the end byte in the middle; neither way of counting may see
    // what follows it.
    if (round % 7 == 5)
      bytes =
          testing_support::joined(bytes.substr(0, bytes.size() / 2), '\x1A', bytes.substr(bytes.size() / 2));
    write_file("IN.TXT", bytes);
    // Both passes read up to three lines first, so that counting can start within a partly used
    // block.
    const int first = std::uniform_int_distribution<int>(0, 3)(rng);
    long expected = 0;
    {
      text_reader in(services);
      ASSERT_TRUE(in.open("IN.TXT"));
      char line[251];
      for (int i = 0; i < first && evaluation::read_text_line(in, line, 250); ++i) {
      }
      while (evaluation::read_text_line(in, line, 250)) ++expected;
    }
    text_reader in(services);
    ASSERT_TRUE(in.open("IN.TXT"));
    char line[251];
    for (int i = 0; i < first && evaluation::read_text_line(in, line, 250); ++i) {
    }
    EXPECT_EQ(in.count_lines(250), expected) << "round " << round << ", " << bytes.size() << " bytes";
    // Counting uses up the rest of the file, and a normal end is not a failure.
    EXPECT_EQ(in.get(), text_reader::kEnd);
    EXPECT_FALSE(in.failed());
  }
}

TEST_F(TextFile, CountingLinesAtTheEdges) {
  const struct {
    std::string bytes;
    long lines;  // behind the first line read
  } cases[] = {
      {"first\r\n", 0},
      {"first\r\na\r\nb\r\nc", 2},                          // the partial line is dropped
      {"first\r\n" + std::string(250, 'x'), 1},             // a full buffer is a line
      {"first\r\n" + std::string(250, 'x') + "\r\n", 2},    // ... and its line end another
      {"first\r\n" + std::string(249, 'x') + "\r\n", 1},    // CR LF is one character
      {"first\r\n" + std::string(249, 'x') + "\r\r\n", 2},  // a lone CR is one
      {"first\r\na\r\n\x1A"
       "b\r\n",
       1},                                              // 1Ah ends the file
      {"first\r\na\r\r", 0},                            // CRs at the end, no line end
      {"first\r\n" + std::string(499, 'y') + "\r", 2},  // 499 and a last CR: two full buffers
  };
  for (const auto& c : cases) {
    write_file("IN.TXT", c.bytes);
    text_reader in(services);
    ASSERT_TRUE(in.open("IN.TXT"));
    char line[251];
    ASSERT_TRUE(evaluation::read_text_line(in, line, 250));
    long expected = 0;
    {
      text_reader again(services);
      ASSERT_TRUE(again.open("IN.TXT"));
      ASSERT_TRUE(evaluation::read_text_line(again, line, 250));
      while (evaluation::read_text_line(again, line, 250)) ++expected;
    }
    // The table is checked against reading line by line as well as against count_lines(), so a
    // mistake shared by both cannot pass.
    EXPECT_EQ(expected, c.lines) << app_testing::printable(c.bytes);
    EXPECT_EQ(in.count_lines(250), c.lines) << app_testing::printable(c.bytes);
  }
}

}  // namespace
