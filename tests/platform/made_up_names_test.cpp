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
#include <iterator>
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
    // A named one lies in a private folder (mode 0700), its only entry.
    const std::vector<std::string> seen = temporaries_left();
    ASSERT_EQ(seen.size(), unnamed ? 0u : 1u);
    if (!unnamed) {
      struct stat folder;
      ASSERT_EQ(::lstat(seen[0].c_str(), &folder), 0);
      EXPECT_TRUE(S_ISDIR(folder.st_mode));
      EXPECT_EQ(folder.st_mode & 0777, 0700u);
      EXPECT_EQ(
          std::distance(std::filesystem::directory_iterator(seen[0]), std::filesystem::directory_iterator()),
          1);
    }
    EXPECT_EQ(read_file("OUT.TXT"), "old");
    EXPECT_EQ(dos::scratch::tracked(), unnamed ? 0 : 2);  // an interrupt removes a named one and its folder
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

// The private folders that killed runs left go too, with the temporaries
// in them, when any later temporary is made in their folder: a folder of
// the runner's own, without access for others, that no live writer holds
// (its writer locks it while it lives), and in it only temporaries whose
// writer is gone. Everything else stays as it is.
TEST_F(MadeUpNames, StalePrivateFoldersGoOnceTheirWriterIsGone) {
  struct leftover {
    const char* what;
    enum { stale, empty, folder_held, file_held, other_file, open_to_others, link, plain_file } kind;
    bool removed;
    bool temporary_kept;  // the temporary in it, where it had one
  };
  const leftover leftovers[] = {
      {"a killed run's, with its temporary", leftover::stale, true, false},
      {"a killed run's, empty", leftover::empty, true, false},
      {"a live writer's", leftover::folder_held, false, true},
      {"one whose temporary is still held", leftover::file_held, false, true},
      {"one with a file that is no temporary", leftover::other_file, false, false},
      {"one that others may enter", leftover::open_to_others, false, true},
      {"a link to a folder", leftover::link, false, false},
      {"a file of that name", leftover::plain_file, false, false},
  };
  const std::string temporary = "/.sortrun-0123456789ab.tmp";
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    std::filesystem::create_directory("elsewhere");
    write_file("elsewhere" + temporary, "left by a killed run");
    std::vector<std::string> names;
    std::vector<int> holders;
    for (size_t i = 0; i < std::size(leftovers); ++i) {
      const leftover& l = leftovers[i];
      const std::string name = ".sortrun-0123456789a" + std::to_string(i) + ".d";
      names.push_back(name);
      if (l.kind == leftover::link) {
        ASSERT_EQ(::symlink("elsewhere", name.c_str()), 0);
        continue;
      }
      if (l.kind == leftover::plain_file) {
        write_file(name, "a file");
        continue;
      }
      ASSERT_EQ(::mkdir(name.c_str(), l.kind == leftover::open_to_others ? 0755 : 0700), 0);
      ASSERT_EQ(::chmod(name.c_str(), l.kind == leftover::open_to_others ? 0755 : 0700), 0);
      if (l.kind != leftover::empty) write_file(name + temporary, "left by a killed run");
      if (l.kind == leftover::other_file) write_file(name + "/notes", "the user's");
      if (l.kind == leftover::folder_held || l.kind == leftover::file_held) {
        const std::string held = l.kind == leftover::folder_held ? name : name + temporary;
        holders.push_back(::open(held.c_str(), O_RDONLY));
        ASSERT_GE(holders.back(), 0);
        ASSERT_EQ(::flock(holders.back(), LOCK_EX), 0);
      }
    }
    dos::posix_services d;
    d.use_unnamed_temporaries(unnamed);
    uint16_t h = 0;
    ASSERT_TRUE(d.create_temporary("OUT.TXT", h));
    for (size_t i = 0; i < std::size(leftovers); ++i) {
      const leftover& l = leftovers[i];
      struct stat sb;
      EXPECT_EQ(::lstat(names[i].c_str(), &sb) != 0, l.removed) << l.what;
      if (l.removed || !S_ISDIR(sb.st_mode)) continue;
      EXPECT_EQ(::lstat((names[i] + temporary).c_str(), &sb) == 0, l.temporary_kept) << l.what;
    }
    EXPECT_EQ(read_file(names[4] + "/notes"), "the user's");
    EXPECT_TRUE(file_exists("elsewhere" + temporary));
    EXPECT_EQ(read_file("elsewhere/.sortrun-0123456789ab.tmp"), "left by a killed run");
    ASSERT_TRUE(write_all(d, h, "new"));
    bool closed = false;
    ASSERT_TRUE(d.commit_temporary(h, closed));
    EXPECT_EQ(read_file("OUT.TXT"), "new");
    for (const int holder : holders) ::close(holder);
    std::error_code ec;
    for (const std::string& name : names) std::filesystem::remove_all(name, ec);
    std::filesystem::remove_all("elsewhere", ec);
    std::filesystem::remove("OUT.TXT", ec);
  }
}

TEST_F(MadeUpNames, APrivateFolderOfAnotherOwnerIsLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another owner";
  ASSERT_EQ(::mkdir(".sortrun-0123456789ab.d", 0700), 0);
  write_file(".sortrun-0123456789ab.d/.sortrun-0123456789ab.tmp", "theirs");
  ASSERT_EQ(::chown(".sortrun-0123456789ab.d/.sortrun-0123456789ab.tmp", 65534, 65534), 0);
  ASSERT_EQ(::chown(".sortrun-0123456789ab.d", 65534, 65534), 0);
  dos::posix_services d;
  uint16_t h = 0;
  ASSERT_TRUE(d.create_temporary("OUT.TXT", h));
  ASSERT_TRUE(d.close(h));
  EXPECT_EQ(read_file(".sortrun-0123456789ab.d/.sortrun-0123456789ab.tmp"), "theirs");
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
