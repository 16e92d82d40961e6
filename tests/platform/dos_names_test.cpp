// DOS name rules on a case-sensitive file system, and the POSIX services.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/posix_dos.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::file_exists;
using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::write_file;

// Each test works with relative names in the fixture's scratch directory, so the case of the names
// on disk is just what the test itself wrote.
class DosNames : public testing_support::ScratchDir {};

// Reads in pieces of 64 bytes until one comes back short; a file of exactly 128 bytes therefore
// takes a third read that gives 0. The marker for a failed open keeps a missing file apart from an
// empty one, which gives "".
std::string read_all(dos::services& d, const char* name) {
  uint16_t h = 0;
  if (!d.open(name, dos::open_mode::read_only, h)) return "<no file>";
  std::string out;
  char buf[64];
  uint16_t got = 0;
  do {
    EXPECT_TRUE(d.read(h, buf, sizeof buf, got));
    out.append(buf, got);
  } while (got == sizeof buf);
  EXPECT_TRUE(d.close(h));
  return out;
}

TEST_F(DosNames, OpenFindsAnExistingNameIgnoringCase) {
  // The mixed case matches neither spelling asked for below, so both opens depend on the search
  // that ignores case.
  write_file("S3.t", "line");
  dos::posix_services d;
  EXPECT_EQ(read_all(d, "S3.T"), "line");
  EXPECT_EQ(read_all(d, "s3.t"), "line");
  EXPECT_EQ(read_all(d, "S4.T"), "<no file>");
}

TEST_F(DosNames, CreateTruncatesAFileOfTheSameNameInAnotherCase) {
  write_file("SORTED.W", "old contents");
  dos::posix_services d;
  uint16_t h = 0;
  ASSERT_TRUE(d.create("sorted.w", h));
  uint16_t written = 0;
  ASSERT_TRUE(d.write(h, "new", 3, written));
  EXPECT_EQ(written, 3);
  ASSERT_TRUE(d.close(h));
  // Without truncation the file would read "new contents", as only its first three bytes were
  // written over.
  EXPECT_EQ(read_file("SORTED.W"), "new");
  EXPECT_FALSE(file_exists("sorted.w"));
}

TEST_F(DosNames, CreateMakesTheNameAsWrittenWhenNoneMatches) {
  dos::posix_services d;
  uint16_t h = 0;
  ASSERT_TRUE(d.create("Mixed.Out", h));
  ASSERT_TRUE(d.close(h));
  EXPECT_TRUE(file_exists("Mixed.Out"));
}

TEST_F(DosNames, RemoveAndRenameMatchIgnoringCase) {
  write_file("SORTWORK.00X", "merged");
  write_file("SORTWORK.00Z", "header");
  dos::posix_services d;
  EXPECT_TRUE(d.rename("sortwork.00x", "SORTWORK.001"));
  EXPECT_EQ(read_file("SORTWORK.001"), "merged");
  EXPECT_TRUE(d.remove("sortwork.00z"));
  EXPECT_FALSE(file_exists("SORTWORK.00Z"));
  EXPECT_FALSE(d.remove("SORTWORK.00Z"));
}

TEST_F(DosNames, RenameRefusesAnExistingTarget) {
  write_file("A.TXT", "a");
  write_file("b.txt", "b");
  dos::posix_services d;
  // B.TXT does not exist under that exact spelling; the rename must fail because b.txt matches it,
  // and both files must keep their bytes.
  EXPECT_FALSE(d.rename("A.TXT", "B.TXT"));
  EXPECT_EQ(read_file("A.TXT"), "a");
  EXPECT_EQ(read_file("b.txt"), "b");
}

TEST_F(DosNames, DrivePrefixStandsForItsDirectory) {
  ASSERT_EQ(::mkdir("drive_b", 0777), 0);
  dos::posix_services d;
  {
    ScopedEnv env("SORTRUN_DRIVE_B", "drive_b");
    uint16_t h = 0;
    ASSERT_TRUE(d.create("b:SORTWORK.701", h));
    ASSERT_TRUE(d.close(h));
    EXPECT_TRUE(file_exists("drive_b/SORTWORK.701"));
  }
  {
    // With the variable unset, the drive prefix is dropped and the name falls in the current
    // directory.
    ScopedEnv env("SORTRUN_DRIVE_C", nullptr);
    uint16_t h = 0;
    ASSERT_TRUE(d.create("C:HERE.TXT", h));
    ASSERT_TRUE(d.close(h));
    EXPECT_TRUE(file_exists("HERE.TXT"));
  }
}

TEST_F(DosNames, SameFileByCaseAndBySpelling) {
  write_file("S1.T", "x");
  dos::posix_services d;
  EXPECT_TRUE(d.same_file("s1.t", "S1.T"));
  EXPECT_TRUE(d.same_file("./S1.T", "S1.T"));
  EXPECT_FALSE(d.same_file("S2.T", "S1.T"));
  // Neither file exists, so the answer can only come from comparing the names.
  EXPECT_TRUE(d.same_file("new.out", "NEW.OUT"));
}

TEST_F(DosNames, SeekReadAtAndShortReadAtTheEnd) {
  write_file("data", "0123456789");
  dos::posix_services d;
  uint16_t h = 0;
  ASSERT_TRUE(d.open("DATA", dos::open_mode::read_only, h));
  EXPECT_NE(h, 0);
  uint32_t pos = 0;
  ASSERT_TRUE(d.seek(h, dos::seek_from::start, 4, pos));
  EXPECT_EQ(pos, 4u);
  char buf[16] = {};
  uint16_t got = 0;
  // From position 4 only 10 - 4 = 6 bytes are left: a read cut short by the end succeeds and tells
  // its length in got.
  ASSERT_TRUE(d.read(h, buf, 16, got));
  EXPECT_EQ(got, 6);
  EXPECT_EQ(std::string(buf, got), "456789");
  ASSERT_TRUE(d.seek(h, dos::seek_from::current, 0, pos));
  EXPECT_EQ(pos, 10u);
  // The offset given counts, not the handle's position, which stands at the end, 10.
  ASSERT_TRUE(d.read_at(h, 2, buf, 3, got));
  EXPECT_EQ(std::string(buf, got), "234");
  ASSERT_TRUE(d.close(h));
  EXPECT_FALSE(d.close(h));
  EXPECT_FALSE(d.read(h, buf, 1, got));
}

TEST_F(DosNames, MemoryIsHandedOutInParagraphs) {
  dos::posix_services d(1000);
  uint16_t seg = 0, largest = 0;
  // Asking for more than there can be is the DOS way to learn the free size: the call fails but
  // sets largest.
  EXPECT_FALSE(d.allocate(0xFFFF, seg, largest));
  EXPECT_EQ(largest, 1000);
  ASSERT_TRUE(d.allocate(600, seg, largest));
  uint16_t second = 0;
  // 1000 - 600 leaves 400 paragraphs, so 401 is one too many.
  EXPECT_FALSE(d.allocate(401, second, largest));
  EXPECT_EQ(largest, 400);
  ASSERT_TRUE(d.allocate(400, second, largest));
  EXPECT_EQ(second, seg + 600);
  // Paragraph k of a block lies 16k bytes behind its start.
  EXPECT_EQ(d.address(second), d.address(seg) + 600 * 16);
  EXPECT_TRUE(d.release(seg));
  EXPECT_FALSE(d.release(seg));
  EXPECT_FALSE(d.allocate(0xFFFF, seg, largest));
  // The second block still holds its 400, so only the 600 just released are free.
  EXPECT_EQ(largest, 600);
}

// Runs with the PATH of the test process, in which true and false must be found.
TEST(CommandProcessor, MissingCommandFailsQuietly) {
  dos::posix_services d;
  EXPECT_NE(d.run_command("share.exe"), 0);
  EXPECT_EQ(d.run_command("true"), 0);
  EXPECT_NE(d.run_command("false"), 0);
}

}  // namespace
