// The command processor of the POSIX services: a bare program name is
// looked up in the absolute entries of PATH only, never in the current
// directory (an empty entry, ".", or any relative entry).
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/posix_dos.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::write_file;

class CommandLookup : public testing_support::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    here_ = std::filesystem::current_path().string();
    marker_ = here_ + "/marker";
    // The same program in the current directory and in bin/; each leaves
    // its place and arguments in the marker file.
    script("share.exe", "here", 7);
    std::filesystem::create_directory("bin");
    script("bin/share.exe", "bin", 3);
    // Entries that hold something of that name that cannot run.
    std::filesystem::create_directories("dir/share.exe");
    std::filesystem::create_directory("plain");
    write_file("plain/share.exe", "#!/bin/sh\necho plain >> " + marker_ + "\n");
  }
  void script(const std::string& name, const std::string& where, int code) {
    write_file(
        name, "#!/bin/sh\necho " + where + " \"$@\" >> " + marker_ + "\nexit " + std::to_string(code) + "\n");
    ::chmod(name.c_str(), 0755);
  }
  std::string marker() {
    const std::string text = read_file(marker_);
    std::filesystem::remove(marker_);
    return text;
  }
  std::string here_;
  std::string marker_;
};

TEST_F(CommandLookup, OnlyAbsolutePathEntriesAreSearched) {
  const std::string bin = here_ + "/bin";
  const struct {
    std::string path;  // "(unset)": PATH not set
    int result;
    std::string ran;
  } cases[] = {
      {"(unset)", -1, ""},
      {"", -1, ""},
      {":", -1, ""},
      {".", -1, ""},
      {"./", -1, ""},
      {"bin", -1, ""},
      {"./bin:.:", -1, ""},
      {"/nonexistent:", -1, ""},
      {bin, 3, "bin\n"},
      {bin + "/", 3, "bin\n"},
      {".:" + bin, 3, "bin\n"},
      {":" + bin + ":", 3, "bin\n"},
      // A directory or a file without execute permission is passed over.
      {here_ + "/dir:" + here_ + "/plain:" + bin, 3, "bin\n"},
  };
  for (const auto& c : cases) {
    ScopedEnv env("PATH", c.path == "(unset)" ? nullptr : c.path.c_str());
    dos::posix_services services;
    EXPECT_EQ(services.run_command("share.exe"), c.result) << "PATH=" << c.path;
    EXPECT_EQ(marker(), c.ran) << "PATH=" << c.path;
  }
}

TEST_F(CommandLookup, ArgumentsGoToTheProgramAndANameWithASlashIsTakenAsGiven) {
  ScopedEnv env("PATH", (here_ + "/bin").c_str());
  dos::posix_services services;
  EXPECT_EQ(services.run_command("  share.exe  one\ttwo "), 3);
  EXPECT_EQ(marker(), "bin one two\n");
  // A path names its program explicitly, the current directory included.
  EXPECT_EQ(services.run_command("./share.exe x"), 7);
  EXPECT_EQ(marker(), "here x\n");
  EXPECT_EQ(services.run_command("./missing.exe"), -1);
  EXPECT_EQ(services.run_command("dir/share.exe"), -1);
  EXPECT_EQ(services.run_command("   "), -1);
  EXPECT_EQ(marker(), "");
}

}  // namespace
