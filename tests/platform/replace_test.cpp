// Replacing a file whole: the temporary name beside the file that a name
// reaches, and the rename over it by the DOS name rules.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/posix_dos.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::file_exists;
using testing_support::is_temporary_name;
using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::write_file;

class Replace : public testing_support::ScratchDir {};

// A refusal comes back as "<refused>", so a test can tell it from a call that succeeds and stores
// an empty name.
std::string temporary_for(dos::services& d, const char* name) {
  char temporary[dos::kPathSize];
  if (!d.temporary_name(name, temporary, sizeof temporary)) return "<refused>";
  return temporary;
}

// Writes bytes into a new file of that name through the services.
void create_with(dos::services& d, const std::string& name, const std::string& bytes) {
  uint16_t h = 0;
  // ASSERT_TRUE leaves only this helper when it fails; the calling test runs on.
  ASSERT_TRUE(d.create(name.c_str(), h));
  uint16_t written = 0;
  // The count is cast to 16 bits, so bytes may be at most 65535 long.
  ASSERT_TRUE(d.write(h, bytes.data(), static_cast<uint16_t>(bytes.size()), written));
  ASSERT_TRUE(d.close(h));
}

// A bare name has no parent and gives "", which is what the rows below expect for the current
// directory.
std::string folder_of(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

TEST_F(Replace, TheTemporaryNameLiesBesideTheFileTheNameReaches) {
  std::filesystem::create_directory("sub");
  std::filesystem::create_directory("b");
  std::filesystem::create_directory("elsewhere");
  const std::string drive = std::filesystem::absolute("b").string();
  ScopedEnv env("SORTRUN_DRIVE_B", drive.c_str());
  write_file("out.txt", "existing");
  // The target does not exist yet, but its folder does, so the temporary name must come from the
  // link's text.
  std::filesystem::create_symlink("elsewhere/target", "link");
  dos::posix_services d;
  struct row {
    const char* name;
    std::string folder;  // of the temporary name
    std::string base;    // the name it starts with
  };
  const row rows[] = {
      {"NEW.TXT", "", "NEW.TXT"},      {"OUT.TXT", "", "out.txt"},  // an existing file in another case
      {"sub/R.DAT", "sub", "R.DAT"},   {"B:R.DAT", drive, "R.DAT"},
      {"link", "elsewhere", "target"},  // a link to a file not yet there
  };
  for (const row& r : rows) {
    const std::string t = temporary_for(d, r.name);
    SCOPED_TRACE(std::string(r.name) + " -> " + t);
    EXPECT_TRUE(is_temporary_name(t));
    EXPECT_EQ(folder_of(t), r.folder);
    // Searching backwards from position 0 can match only at the front, so 0 means that the file
    // name starts with, say, "out.txt~".
    EXPECT_EQ(std::filesystem::path(t).filename().string().rfind(r.base + "~", 0), 0u);
  }
  EXPECT_NE(temporary_for(d, "NEW.TXT"), temporary_for(d, "NEW.TXT"));  // a new one every time
  // Eight bytes hold "NEW.TXT" and its terminator but no suffix, so the call must refuse.
  char small[8];
  EXPECT_FALSE(d.temporary_name("NEW.TXT", small, sizeof small));
}

TEST_F(Replace, AFileThatIsNoRegularFileGetsNoTemporaryName) {
  dos::posix_services d;
  // An empty string here means success without a temporary name; a false return would show as
  // "<refused>".
  EXPECT_EQ(temporary_for(d, "/dev/null"), "");
  std::filesystem::create_directory("dir");
  EXPECT_EQ(temporary_for(d, "dir"), "");
}

TEST_F(Replace, ReplaceTakesThePlaceOfTheFileInAnyLetterCase) {
  write_file("OUT.TXT", "old");
  // A file made with 0666 under the usual umask 022 has 0644, so finding 0640 at the end points to
  // the replaced file's bits.
  ASSERT_EQ(::chmod("OUT.TXT", 0640), 0);
  dos::posix_services d;
  const std::string t = temporary_for(d, "out.txt");
  create_with(d, t, "new");
  ASSERT_TRUE(d.replace(t.c_str(), "out.txt"));
  EXPECT_EQ(read_file("OUT.TXT"), "new");
  // file_exists asks for the exact spelling, so a second file in lower case would show up here.
  EXPECT_FALSE(file_exists("out.txt"));
  EXPECT_FALSE(file_exists(t));
  struct stat sb;
  ASSERT_EQ(::stat("OUT.TXT", &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0640u);  // the permission bits of the file it replaced
}

TEST_F(Replace, ReplaceWritesThroughALink) {
  std::filesystem::create_directory("data");
  write_file("data/list.txt", "old");
  std::filesystem::create_symlink("data/list.txt", "list");
  dos::posix_services d;
  const std::string t = temporary_for(d, "list");
  // The temporary lies in the folder of the link's target, because a rename cannot cross file
  // systems.
  EXPECT_EQ(folder_of(t), "data");
  create_with(d, t, "new");
  ASSERT_TRUE(d.replace(t.c_str(), "list"));
  // A rename over the link itself would have left a regular file here.
  EXPECT_TRUE(std::filesystem::is_symlink("list"));
  EXPECT_EQ(read_file("data/list.txt"), "new");
}

TEST_F(Replace, ReplaceRefusesWhatIsNoRegularFile) {
  dos::posix_services d;
  std::filesystem::create_directory("dir");
  create_with(d, "T.tmp", "x");
  // The refusals cover a directory as the target, a missing source and a directory as the source;
  // none may touch T.tmp or create OUT.
  EXPECT_FALSE(d.replace("T.tmp", "dir"));
  EXPECT_FALSE(d.replace("MISSING.tmp", "OUT"));
  EXPECT_FALSE(d.replace("dir", "OUT"));
  EXPECT_EQ(read_file("T.tmp"), "x");
  EXPECT_FALSE(file_exists("OUT"));
}

TEST_F(Replace, SameFileFollowsALinkToAFileNotYetThere) {
  std::filesystem::create_symlink("SORTWORK.001", "link");
  dos::posix_services d;
  // Neither name reaches an existing file yet, so there is no inode to compare.
  EXPECT_TRUE(d.same_file("link", "sortwork.001"));
  EXPECT_FALSE(d.same_file("link", "SORTWORK.002"));
  write_file("SORTWORK.001", "x");
  EXPECT_TRUE(d.same_file("link", "./SORTWORK.001"));
  ASSERT_EQ(::link("SORTWORK.001", "HARD.TXT"), 0);
  // A hard link has a name of its own but shares the inode, so comparing names would not be enough
  // here.
  EXPECT_TRUE(d.same_file("HARD.TXT", "SORTWORK.001"));
}

}  // namespace
