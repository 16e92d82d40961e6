// The work-file claim: another free character when the set is held and
// USER was not given, a wait when it was, 249 when nothing can be claimed;
// the files the run tracks, and the temporaries it hands out.
#include "engine/core/work_claim.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/statements/statements.h"
#include "platform/faulty_dos.h"
#include "platform/posix_dos.h"
#include "tests/support/state_builder.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::write_file;

class WorkClaim : public testing_support::ScratchDir {};

// Claims held by another run (its own services) for the characters given.
class other_run {
 public:
  // Each character becomes one claimed name, so "01" claims SORTWORK.00 and SORTWORK.10; a prefix
  // such as "B:" puts the names on another drive. The open handles are what keep the claims, so
  // they are stored until destruction.
  explicit other_run(const std::string& characters, const std::string& prefix = "") {
    for (const char c : characters) {
      uint16_t h = 0;
      EXPECT_TRUE(dos_.claim((prefix + "SORTWORK." + c + "0").c_str(), false, h)) << c;
      handles_.push_back(h);
    }
  }
  // Closing the handles gives the claims up, so a test frees a set at a chosen moment by
  // destroying the object.
  ~other_run() {
    for (const uint16_t h : handles_) dos_.close(h);
  }

 private:
  dos::posix_services dos_;
  std::vector<uint16_t> handles_;
};

TEST_F(WorkClaim, WithoutUserAHeldSetGivesTheNextFreeCharacter) {
  const struct {
    std::string held;
    // Digits are tried before letters: with 0 to 9 and A to Y held, 35 characters in all, Z is the
    // one left.
    char taken;
  } rows[] = {{"", '0'}, {"0", '1'}, {"01", '2'}, {"0123456789ABCDEFGHIJKLMNOPQRSTUVWXY", 'Z'}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.held);
    // Made before the claim under test, so that the names are already held when acquire looks for
    // a free one.
    other_run other(r.held);
    dos::faulty_services services;
    engine::work_claim claim(services);
    engine::run_settings settings;
    engine::run_status status;
    ASSERT_TRUE(claim.acquire(settings, status)) << status.code;
    EXPECT_EQ(claim.character(), r.taken);
    // The character asked for stays at the default '0' even where another was taken; only
    // character() and the settings move on.
    EXPECT_EQ(claim.requested(), '0');
    EXPECT_EQ(settings.user_char, r.taken);  // every work-file name follows
    // File index 0 ends in 01, so a run that took '2' starts with SORTWORK.201.
    EXPECT_EQ(std::string(engine::name_string(settings, 0).data()),
              std::string("SORTWORK.") + r.taken + "01");
    // A held claim keeps a handle open, so it has to be released before the count of open handles
    // can be 0.
    claim.release();
    EXPECT_EQ(services.open_handles(), 0);
  }
}

// What a waiting claim tells its listener.
struct wait_listener : engine::run_listener {
  void waiting_for_a_work_file_set(const char* folder) override {
    folders.emplace_back(folder);
    // Set after the folder is stored. It is atomic because the releasing thread polls it while the
    // claim is waiting; that thread does not touch the folders vector.
    heard = true;
  }
  std::vector<std::string> folders;
  std::atomic<bool> heard{false};
};

TEST_F(WorkClaim, EveryCharacterHeldByLiveRunsIsWaitedFor) {
  // On the heap so that the other thread can drop all 36 claims at once with reset().
  auto all = std::make_unique<other_run>("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  std::atomic<bool> released{false};
  wait_listener listener;
  const auto start = std::chrono::steady_clock::now();
  // The poll is bounded at 2000 rounds of 10 ms, about 20 seconds, so the claims are dropped even
  // if the listener is never called.
  std::thread release_later([&] {
    // Given up once the waiting run has said so (or after a long while).
    for (int i = 0; i < 2000 && !listener.heard; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Set before the claims are dropped. The other way round, acquire could succeed and the test
    // read the flag while it was still false.
    released = true;
    all.reset();
  });
  dos::faulty_services services;
  engine::work_claim claim(services);
  engine::run_settings settings;
  engine::run_status status;
  // EXPECT rather than ASSERT: an early return would destroy a thread not yet joined, which ends
  // the whole program.
  EXPECT_TRUE(claim.acquire(settings, status, &listener)) << status.code;
  EXPECT_TRUE(released.load());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(status.code, 0);
  // After a second of waiting, once, naming the folder.
  EXPECT_EQ(listener.folders, std::vector<std::string>{std::filesystem::current_path().string()});
  release_later.join();
}

TEST_F(WorkClaim, AClaimThatCannotBeMadeIs249WithTheFolderAndTheReason) {
  const std::string here = std::filesystem::current_path().string();
  {
    // With USER the run has no other character to take.
    dos::faulty_services services;
    // Only the first claim call fails. A second attempt with another character would succeed, so
    // the failure below also shows that none was made.
    services.fail_nth(dos::service_call::claim, 1);
    engine::work_claim claim(services);
    engine::run_settings settings;
    testing_support::settings_builder(settings).user('7');
    engine::run_status status;
    EXPECT_FALSE(claim.acquire(settings, status));
    EXPECT_EQ(status.code, engine::status::kNoWorkFileSet);
    EXPECT_EQ(status.facts.cause, engine::failure_cause::work_set);
    EXPECT_EQ(status.facts.system_error, EIO);
    EXPECT_EQ(std::string(status.facts.folder), here);
  }
  {
    // Without USER every character refused alike.
    dos::faulty_services services;
    // From the first call on each claim fails, so moving on to other characters cannot help.
    services.fail_from(dos::service_call::claim, 1);
    engine::work_claim claim(services);
    engine::run_settings settings;
    engine::run_status status;
    EXPECT_FALSE(claim.acquire(settings, status));
    EXPECT_EQ(status.code, engine::status::kNoWorkFileSet);
    EXPECT_EQ(status.facts.cause, engine::failure_cause::work_set);
    // A failed acquire must not leave the last character it tried in the settings.
    EXPECT_EQ(settings.user_char, '0');
  }
  {
    // Without USER a failed claim of one character moves on to the next.
    dos::faulty_services services;
    // The same single fault as in the USER case above, but here '0' is passed over and '1' is
    // taken.
    services.fail_nth(dos::service_call::claim, 1);
    engine::work_claim claim(services);
    engine::run_settings settings;
    engine::run_status status;
    ASSERT_TRUE(claim.acquire(settings, status));
    EXPECT_EQ(claim.character(), '1');
  }
  {
    // A link at the lock file of a USER set is named and left alone.
    std::filesystem::create_directory("elsewhere");
    // The link dangles, but its folder exists, so opening it for creation through the link would
    // make elsewhere/lock. The last check of this block rules that out.
    std::filesystem::create_symlink("elsewhere/lock", "SORTWORK.70.LCK");
    dos::faulty_services services;
    engine::work_claim claim(services);
    engine::run_settings settings;
    testing_support::settings_builder(settings).user('7');
    engine::run_status status;
    EXPECT_FALSE(claim.acquire(settings, status));
    EXPECT_EQ(status.code, engine::status::kNoWorkFileSet);
    EXPECT_EQ(status.facts.cause, engine::failure_cause::taken_name);
    EXPECT_EQ(std::string(status.facts.file), "SORTWORK.70.LCK");
    EXPECT_EQ(std::string(status.facts.folder), here);
    EXPECT_TRUE(std::filesystem::is_symlink("SORTWORK.70.LCK"));
    EXPECT_FALSE(std::filesystem::exists("elsewhere/lock"));
  }
}

TEST_F(WorkClaim, WithUserTheRunWaitsForItsOwnNames) {
  auto other = std::make_unique<other_run>("7");
  std::atomic<bool> released{false};
  std::thread release_later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Set before the reset, so a claim that succeeds after the wait is sure to find it true.
    released = true;
    other.reset();
  });
  dos::faulty_services services;
  engine::work_claim claim(services);
  engine::run_settings settings;
  testing_support::settings_builder(settings).user('7');
  engine::run_status status;
  EXPECT_TRUE(claim.acquire(settings, status));
  EXPECT_TRUE(released.load());
  EXPECT_EQ(claim.character(), '7');
  EXPECT_EQ(settings.user_char, '7');
  release_later.join();
}

TEST_F(WorkClaim, TheWorkDriveFolderIsPartOfTheSet) {
  std::filesystem::create_directory("b");
  const std::string drive = std::filesystem::absolute("b").string();
  ScopedEnv env("SORTRUN_DRIVE_B", drive.c_str());
  // Holds '0' in the current folder only; the claim below looks in b/, where that name is still
  // free.
  other_run here("0");
  dos::faulty_services services;
  engine::work_claim claim(services);
  engine::run_settings settings;
  testing_support::settings_builder(settings).work_drive('B');
  engine::run_status status;
  ASSERT_TRUE(claim.acquire(settings, status));
  EXPECT_EQ(claim.character(), '0');  // the set in b/ is free
  // With '0' held by the first claim and '1' by this run, the next free character in b/ is '2'.
  // The second claim shares its services with the first and still has to respect it.
  other_run there_too("1", "B:");
  engine::work_claim second(services);
  engine::run_settings settings2;
  testing_support::settings_builder(settings2).work_drive('B');
  ASSERT_TRUE(second.acquire(settings2, status));
  EXPECT_EQ(second.character(), '2');
}

TEST_F(WorkClaim, EachFileIsTrackedOnceAndReleaseForgetsThemAll) {
  dos::faulty_services services;
  engine::work_claim claim(services);
  engine::run_settings settings;
  engine::run_status status;
  ASSERT_TRUE(claim.acquire(settings, status));
  EXPECT_TRUE(claim.track("SORTWORK.001"));
  // Tracking a name again succeeds without a second ticket, so the three calls leave two.
  EXPECT_TRUE(claim.track("SORTWORK.001"));
  EXPECT_TRUE(claim.track("SORTWORK.00Z"));
  EXPECT_EQ(services.scratch_tickets(), 2);
  claim.untrack("SORTWORK.001");
  EXPECT_EQ(services.scratch_tickets(), 1);
  // Counted from here, not from the start of the test: the earlier track calls have already gone
  // through. The refused name must leave no ticket behind.
  services.fail_nth(dos::service_call::track_scratch, 1);
  EXPECT_FALSE(claim.track("SORTWORK.002"));
  EXPECT_EQ(services.scratch_tickets(), 1);
  claim.release();
  EXPECT_EQ(services.scratch_tickets(), 0);
  EXPECT_EQ(services.open_handles(), 0);
  EXPECT_FALSE(claim.held());
}

TEST_F(WorkClaim, FreshTemporariesAreTheClaimsAndPassOverTheRunsFiles) {
  write_file("SORT1001.TMP", "an input that looks like a temporary");
  dos::faulty_services services;
  // Holding '0' makes the claim take '1', so its temporaries start with SORT1 and can meet the
  // input SORT1001.TMP.
  other_run other("0");
  // The input is spelled in lower case here and in upper case on disk, so the name has to be
  // recognised whatever its case.
  testing_support::engine_rig rig(services, "IN.TXT+sort1001.tmp", "OUT.TXT");
  engine::run_settings& settings = rig.st.settings;
  engine::run_status status;
  engine::work_claim claim(services);
  ASSERT_TRUE(claim.acquire(settings, status));
  ASSERT_EQ(claim.character(), '1');
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    engine::file_name name{};
    ASSERT_TRUE(claim.fresh_temporary(rig.run(), settings, engine::names_a_run_file, name));
    names.emplace_back(name.data());
  }
  // Numbering starts at 000 and skips 001, the run's own input, without using up a turn: three
  // calls still give three names. Each is tracked by the claim itself, hence three tickets with no
  // call to track here.
  EXPECT_EQ(names, (std::vector<std::string>{"SORT1000.TMP", "SORT1002.TMP", "SORT1003.TMP"}));
  EXPECT_EQ(services.scratch_tickets(), 3);
  claim.release();
  EXPECT_EQ(services.scratch_tickets(), 0);
}

}  // namespace
