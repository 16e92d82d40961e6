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

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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

// The temporaries that killed runs left in a folder go when any later
// temporary is made there, whichever output they were for; only regular
// files of the runner's own of that exact form whose writer is gone (its
// lock can be had). Everything else stays: a temporary still written, a
// link or a folder of that form, a name of temporary_name, names that
// only look alike, and the older form of another output.
TEST_F(MadeUpNames, StaleTemporariesOfAnyOutputGoOnceTheirWriterIsGone) {
  struct leftover {
    const char* name;
    enum { file, held, link, folder } kind;
    bool removed;
  };
  const leftover leftovers[] = {
      {".sortrun-0123456789ab.tmp", leftover::file, true},
      {".sortrun-zz23456789ab.tmp", leftover::file, true},
      {"OUT.TXT.0123456789ab.tmp", leftover::file, true},  // the older form, of this output
      {".sortrun-0123456789cd.tmp", leftover::held, false},
      {".sortrun-0123456789ef.tmp", leftover::link, false},
      {".sortrun-0123456789gh.tmp", leftover::folder, false},
      {"OUT.TXT~0123456789ab.tmp", leftover::file, false},
      {"OTHER.TXT.0123456789ab.tmp", leftover::file, false},
      {".sortrun-0123456789AB.tmp", leftover::file, false},
      {".sortrun-0123456789a.tmp", leftover::file, false},
      {"sortrun-0123456789ab.tmp", leftover::file, false},
      {".sortrun-0123456789ab.tmp.keep", leftover::file, false},
  };
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    write_file("victim", "not to be touched");
    std::vector<int> writers;
    for (const leftover& l : leftovers) {
      if (l.kind == leftover::link) {
        ASSERT_EQ(::symlink("victim", l.name), 0);
      }
      if (l.kind == leftover::folder) {
        ASSERT_EQ(::mkdir(l.name, 0700), 0);
      }
      if (l.kind != leftover::file && l.kind != leftover::held) continue;
      write_file(l.name, "left by a killed run");
      if (l.kind != leftover::held) continue;
      writers.push_back(::open(l.name, O_RDONLY));
      ASSERT_GE(writers.back(), 0);
      ASSERT_EQ(::flock(writers.back(), LOCK_EX), 0);
    }
    dos::posix_services d;
    d.use_unnamed_temporaries(unnamed);
    uint16_t h = 0;
    ASSERT_TRUE(d.create_temporary("OUT.TXT", h));
    for (const leftover& l : leftovers) {
      struct stat sb;
      EXPECT_EQ(::lstat(l.name, &sb) != 0, l.removed) << l.name;
    }
    EXPECT_EQ(read_file("victim"), "not to be touched");
    ASSERT_TRUE(write_all(d, h, "new"));
    bool closed = false;
    ASSERT_TRUE(d.commit_temporary(h, closed));
    EXPECT_EQ(read_file("OUT.TXT"), "new");
    for (const int w : writers) ::close(w);
    std::error_code ec;
    for (const leftover& l : leftovers) std::filesystem::remove(l.name, ec);
    std::filesystem::remove("OUT.TXT", ec);
  }
}

// A temporary's own name is of one length whatever the output's, so that
// an output name as long as the file system takes (255 bytes) is written
// like any other, and one longer is refused when the temporary is made,
// before anything is written.
TEST_F(MadeUpNames, AnyNameTheFileSystemTakesGetsATemporary) {
  const long longest = ::pathconf(".", _PC_NAME_MAX);
  ASSERT_GT(longest, 17);
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    for (const size_t length : {size_t{238}, size_t{239}, static_cast<size_t>(longest)}) {
      for (const bool existing : {false, true}) {
        const std::string name(length, 'o');
        if (existing) write_file(name, "old");
        dos::posix_services d;
        d.use_unnamed_temporaries(unnamed);
        uint16_t h = 0;
        ASSERT_TRUE(d.create_temporary(name.c_str(), h)) << length << " " << std::strerror(d.last_error());
        ASSERT_TRUE(write_all(d, h, "new"));
        bool closed = false;
        EXPECT_TRUE(d.commit_temporary(h, closed)) << length << " " << std::strerror(d.last_error());
        EXPECT_EQ(read_file(name), "new") << length;
        EXPECT_TRUE(temporaries_left().empty());
        std::filesystem::remove(name);
      }
    }
    dos::posix_services d;
    d.use_unnamed_temporaries(unnamed);
    uint16_t h = 0;
    EXPECT_FALSE(d.create_temporary(std::string(static_cast<size_t>(longest) + 1, 'o').c_str(), h));
    EXPECT_EQ(d.last_error(), ENAMETOOLONG);
    EXPECT_EQ(dos::scratch::tracked(), 0);
  }
}

}  // namespace
