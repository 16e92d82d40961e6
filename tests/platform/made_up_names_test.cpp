// The names the program makes up: created exclusively and never through a
// link (create_new), told apart from what others put there (examine), and
// the temporaries that become a file only when complete (create_temporary,
// commit_temporary), without a name or, where the file system has no
// unnamed files, under a random name that a later run removes once its
// writer is gone.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/interrupt_cleanup.h"
#include "platform/posix_dos.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::file_exists;
using testing_support::read_file;
using testing_support::temporaries_left;
using testing_support::write_file;
using name_use = dos::services::name_use;

class MadeUpNames : public testing_support::ScratchDir {};

bool write_all(dos::services& d, uint16_t h, const std::string& bytes) {
  uint16_t written = 0;
  return d.write(h, bytes.data(), static_cast<uint16_t>(bytes.size()), written) && written == bytes.size();
}

// What others may have put at a name, and what create_new and examine
// make of it; the file outside stays as it was.
TEST_F(MadeUpNames, CreateNewNeverFollowsNorTruncatesWhatIsThere) {
  std::filesystem::create_directory("outside");
  struct row {
    const char* what;
    void (*place)();
    name_use seen;
  };
  const row rows[] = {
      {"nothing", [] {}, name_use::free},
      {"a link to a file outside",
       [] { std::filesystem::create_symlink("outside/precious", "SORTWORK.001"); }, name_use::other},
      {"a link to a file not there", [] { std::filesystem::create_symlink("outside/none", "SORTWORK.001"); },
       name_use::other},
      {"a pipe", [] { ASSERT_EQ(::mkfifo("SORTWORK.001", 0600), 0); }, name_use::other},
      {"a folder", [] { std::filesystem::create_directory("SORTWORK.001"); }, name_use::other},
      {"a file of one's own", [] { write_file("SORTWORK.001", "stale"); }, name_use::own_file},
      {"a file of one's own in another case", [] { write_file("sortwork.001", "stale"); },
       name_use::own_file},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    write_file("outside/precious", "precious");
    r.place();
    dos::posix_services d;
    EXPECT_EQ(d.examine("SORTWORK.001"), r.seen);
    uint16_t h = 0;
    const bool created = d.create_new("SORTWORK.001", h);
    EXPECT_EQ(created, r.seen == name_use::free);
    if (created) {
      EXPECT_TRUE(write_all(d, h, "new"));
      EXPECT_TRUE(d.close(h));
      EXPECT_EQ(read_file("SORTWORK.001"), "new");
    } else {
      EXPECT_EQ(d.last_error(), EEXIST);
    }
    EXPECT_EQ(read_file("outside/precious"), "precious");
    EXPECT_FALSE(file_exists("outside/none"));
    for (const char* n : {"SORTWORK.001", "sortwork.001"}) std::filesystem::remove(n);
  }
}

TEST_F(MadeUpNames, AFileOfAnotherOwnerIsNotOnesOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another owner";
  write_file("ZULSTAT.MEM", "theirs");
  ASSERT_EQ(::chown("ZULSTAT.MEM", 65534, 65534), 0);
  dos::posix_services d;
  EXPECT_EQ(d.examine("ZULSTAT.MEM"), name_use::other);
}

// A temporary becomes the file whole at its commit, with the permission
// bits of the file it replaces; dropped before, it leaves nothing. Both
// with unnamed files and with the named form of file systems without them.
TEST_F(MadeUpNames, ATemporaryAppearsOnlyWhenCommitted) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    write_file("OUT.TXT", "old");
    ASSERT_EQ(::chmod("OUT.TXT", 0640), 0);
    dos::posix_services d;
    d.use_unnamed_temporaries(unnamed);
    uint16_t h = 0;
    ASSERT_TRUE(d.create_temporary("out.txt", h));
    ASSERT_TRUE(write_all(d, h, "new"));
    EXPECT_EQ(temporaries_left().size(), unnamed ? 0u : 1u);
    EXPECT_EQ(read_file("OUT.TXT"), "old");
    EXPECT_EQ(dos::scratch::tracked(), unnamed ? 0 : 1);  // an interrupt removes a named one
    bool closed = false;
    ASSERT_TRUE(d.commit_temporary(h, closed));
    EXPECT_TRUE(closed);
    EXPECT_EQ(read_file("OUT.TXT"), "new");
    EXPECT_FALSE(file_exists("out.txt"));
    struct stat sb;
    ASSERT_EQ(::stat("OUT.TXT", &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0640u);
    EXPECT_TRUE(temporaries_left().empty());
    EXPECT_EQ(dos::scratch::tracked(), 0);

    ASSERT_TRUE(d.create_temporary("OUT.TXT", h));
    ASSERT_TRUE(write_all(d, h, "dropped"));
    ASSERT_TRUE(d.close(h));
    EXPECT_EQ(read_file("OUT.TXT"), "new");
    EXPECT_TRUE(temporaries_left().empty());
    EXPECT_EQ(dos::scratch::tracked(), 0);
  }
}

TEST_F(MadeUpNames, ATemporaryForALinkReplacesItsTarget) {
  std::filesystem::create_directory("data");
  write_file("data/list.txt", "old");
  std::filesystem::create_symlink("data/list.txt", "list");
  dos::posix_services d;
  uint16_t h = 0;
  ASSERT_TRUE(d.create_temporary("list", h));
  ASSERT_TRUE(write_all(d, h, "new"));
  bool closed = false;
  ASSERT_TRUE(d.commit_temporary(h, closed));
  EXPECT_TRUE(std::filesystem::is_symlink("list"));
  EXPECT_EQ(read_file("data/list.txt"), "new");
  // No regular file: no temporary, the file is written in place.
  EXPECT_FALSE(d.create_temporary("/dev/null", h));
  EXPECT_EQ(d.last_error(), ESPIPE);
}

// A named temporary that a killed run left goes when the next temporary
// for the same file is made; one whose writer still holds its lock stays,
// and so does a name of temporary_name, which is of another form.
TEST_F(MadeUpNames, StaleNamedTemporariesGoOnceTheirWriterIsGone) {
  write_file("OUT.TXT.0123456789ab.tmp", "left by a killed run");
  write_file("OUT.TXT~0123456789ab.tmp", "a name of temporary_name");
  write_file("OUT.TXT.0123456789cd.tmp", "still written");
  const int writer = ::open("OUT.TXT.0123456789cd.tmp", O_RDONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  dos::posix_services d;
  d.use_unnamed_temporaries(false);
  uint16_t h = 0;
  ASSERT_TRUE(d.create_temporary("OUT.TXT", h));
  ASSERT_TRUE(d.close(h));
  EXPECT_FALSE(file_exists("OUT.TXT.0123456789ab.tmp"));
  EXPECT_TRUE(file_exists("OUT.TXT~0123456789ab.tmp"));
  EXPECT_TRUE(file_exists("OUT.TXT.0123456789cd.tmp"));
  ::close(writer);
}

}  // namespace
