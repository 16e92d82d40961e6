// The fault-injecting double fails exactly the calls it is told to.
#include "platform/faulty_dos.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using dos::service_call;

class FaultyDosTest : public testing_support::ScratchDir {};

TEST_F(FaultyDosTest, FailsTheNthCallOnly) {
  testing_support::write_file("IN", "abcdef");
  dos::faulty_services d;
  // Rules count from 1 and are set before the calls they are meant for; this one lets the first
  // open through and refuses the second.
  d.fail_nth(service_call::open, 2);
  uint16_t h = 0;
  EXPECT_TRUE(d.open("IN", dos::open_mode::read_only, h));
  EXPECT_TRUE(d.close(h));
  EXPECT_FALSE(d.open("IN", dos::open_mode::read_only, h));
  EXPECT_TRUE(d.open("IN", dos::open_mode::read_only, h));
  // The refused open is counted as well: 1 good, 1 failed, 1 good.
  EXPECT_EQ(d.calls(service_call::open), 3);
  EXPECT_TRUE(d.close(h));
}

TEST_F(FaultyDosTest, NameFilteredRulesCountMatchingCallsOnly) {
  dos::faulty_services d;
  // The text is looked for in the file name. SORTWORK.001 lacks it and does not advance the count,
  // so the second create overall is the first match and fails; the third finds the rule used up.
  d.fail_nth(service_call::create, 1, "00Z");
  uint16_t h = 0;
  ASSERT_TRUE(d.create("SORTWORK.001", h));
  EXPECT_TRUE(d.close(h));
  EXPECT_FALSE(d.create("SORTWORK.00Z", h));
  ASSERT_TRUE(d.create("SORTWORK.00Z", h));
  EXPECT_TRUE(d.close(h));
  // Names are recorded when asked for, the refused one included: three entries for two successful
  // creates.
  EXPECT_EQ(d.created().size(), 3u);
}

TEST_F(FaultyDosTest, FailFromKeepsFailing) {
  dos::faulty_services d;
  d.fail_from(service_call::create, 2);
  uint16_t h = 0;
  ASSERT_TRUE(d.create("A", h));
  EXPECT_TRUE(d.close(h));
  EXPECT_FALSE(d.create("B", h));
  // With fail_nth this third create would succeed; fail_from refuses the second and those that
  // follow.
  EXPECT_FALSE(d.create("C", h));
}

TEST_F(FaultyDosTest, ShortReadAndShortWrite) {
  testing_support::write_file("IN", "abcdef");
  dos::faulty_services d;
  // The last two arguments are which call to cut and how many bytes it may move: the first read
  // hands over 2, the first write takes 1.
  d.short_nth(service_call::read, 1, 2);
  d.short_nth(service_call::write, 1, 1);
  uint16_t h = 0;
  ASSERT_TRUE(d.open("IN", dos::open_mode::read_only, h));
  char buf[8];
  uint16_t got = 0;
  ASSERT_TRUE(d.read(h, buf, 6, got));
  EXPECT_EQ(got, 2);
  ASSERT_TRUE(d.read(h, buf, 6, got));
  // The cut read moved the position by 2 only, so the next one gets the other 4 bytes and nothing
  // is skipped.
  EXPECT_EQ(got, 4);
  EXPECT_EQ(std::string(buf, got), "cdef");
  EXPECT_TRUE(d.close(h));
  ASSERT_TRUE(d.create("OUT", h));
  uint16_t written = 0;
  ASSERT_TRUE(d.write(h, "xyz", 3, written));
  // The call succeeds although 2 of 3 bytes were not written, as DOS reports a full disk. Code
  // under test must compare the count with what it asked for.
  EXPECT_EQ(written, 1);
  EXPECT_TRUE(d.close(h));
  EXPECT_EQ(testing_support::read_file("OUT"), "x");
}

// A channel moves bytes at the positions it is given, whatever the
// handle's own position; through the double its transfers count, fail and
// come back short as the large reads and writes do, a short write with
// the reason of a full disk.
TEST_F(FaultyDosTest, ChannelsCountFailAndComeBackShortAsLargeTransfers) {
  dos::faulty_services d;
  d.fail_nth(service_call::write_large, 2);
  d.short_nth(service_call::write_large, 3, 2);
  d.fail_nth(service_call::read_large_at, 1);
  d.short_nth(service_call::read_large_at, 2, 3);
  uint16_t h = 0;
  ASSERT_TRUE(d.create("OUT", h));
  const std::unique_ptr<dos::file_channel> c = d.channel(h);
  ASSERT_NE(c, nullptr);
  size_t moved = 0;
  int error = -1;
  ASSERT_TRUE(c->write_at(4, "efgh", 4, moved, error));
  EXPECT_EQ(moved, 4u);
  EXPECT_EQ(error, 0);
  EXPECT_FALSE(c->write_at(0, "abcd", 4, moved, error));  // the second write fails
  EXPECT_EQ(error, EIO);
  ASSERT_TRUE(c->write_at(0, "abcd", 4, moved, error));  // the third comes back short
  EXPECT_EQ(moved, 2u);
  EXPECT_EQ(error, ENOSPC);
  ASSERT_TRUE(c->write_at(2, "cd", 2, moved, error));
  char buf[16] = {};
  EXPECT_FALSE(c->read_at(0, buf, 8, moved, error));  // the first read fails
  EXPECT_EQ(error, EIO);
  ASSERT_TRUE(c->read_at(1, buf, 8, moved, error));  // the second comes back short
  EXPECT_EQ(std::string(buf, moved), "bcd");
  ASSERT_TRUE(c->read_at(5, buf, 8, moved, error));  // fewer only at the end
  EXPECT_EQ(std::string(buf, moved), "fgh");
  EXPECT_EQ(d.calls(service_call::write_large), 4);
  EXPECT_EQ(d.calls(service_call::read_large_at), 3);
  EXPECT_EQ(d.failed_calls(), (std::vector<std::string>{"write_large", "read_large_at"}));
  EXPECT_TRUE(d.close(h));
  EXPECT_EQ(testing_support::read_file("OUT"), "abcdefgh");
  EXPECT_EQ(d.channel(h), nullptr);  // a handle no longer open has none
}

TEST_F(FaultyDosTest, KeepsAccountOfHandlesTicketsAndFailedCalls) {
  testing_support::write_file("IN", "abc");
  dos::faulty_services d;
  d.fail_nth(service_call::close, 1);
  d.fail_nth(service_call::claim, 1);
  uint16_t in = 0, out = 0, claim = 0, ticket = 0;
  ASSERT_TRUE(d.open("IN", dos::open_mode::read_only, in));
  ASSERT_TRUE(d.create("OUT", out));
  EXPECT_FALSE(d.claim("SORTWORK.00", false, claim));  // as if another run held it
  ASSERT_TRUE(d.claim("SORTWORK.00", false, claim));
  // A claim occupies a handle like a file does, so in, out and claim make 3; the refused claim
  // adds none.
  EXPECT_EQ(d.open_handles(), 3);
  EXPECT_FALSE(d.close(out));  // a failed close still gives the handle up
  EXPECT_TRUE(d.close(in));
  EXPECT_TRUE(d.close(claim));
  EXPECT_EQ(d.open_handles(), 0);
  ASSERT_TRUE(d.track_scratch("OUT", ticket));
  EXPECT_EQ(d.scratch_tickets(), 1);
  d.untrack_scratch(ticket);
  EXPECT_EQ(d.scratch_tickets(), 0);
  // Kept in the order of failure, with the name where the call has one. Close gets only a handle,
  // so its entry is the bare word.
  EXPECT_EQ(d.failed_calls(), (std::vector<std::string>{"claim SORTWORK.00", "close"}));
}

// Exclusive creation and temporaries count as creates as well as under
// their own name; a commit fails as a close or as a replace, and the
// temporary is dropped either way.
TEST_F(FaultyDosTest, CreationsAndCommitsFailAsTheirStep) {
  struct row {
    const char* what;
    service_call rule;
    int nth;
    bool committed;
    bool closed;  // the commit's close went well
  };
  // Each row breaks one step of the same sequence: create NEW exclusively, close it, make a
  // temporary for OUT, write it, commit it.
  const row rows[] = {
      {"create", service_call::create, 1, true, true},  // fails create_new, not the temporary
      {"create_new", service_call::create_new, 1, true, true},
      {"create_temporary", service_call::create_temporary, 1, false, true},
      {"close", service_call::close, 2, false, false},  // the first close is NEW's
      {"replace", service_call::replace, 1, false, true},
      {"commit_temporary", service_call::commit_temporary, 1, false, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // An earlier row may have committed "new" to OUT or left NEW behind, which would make
    // create_new fail for the wrong reason.
    testing_support::write_file("OUT", "old");
    std::remove("NEW");
    dos::faulty_services d;
    d.fail_nth(r.rule, r.nth);
    uint16_t h = 0;
    const bool exclusive = d.create_new("NEW", h);
    if (exclusive) {
      EXPECT_TRUE(d.close(h));
    }
    // An exclusive create answers to both rules. In the "create" row it also uses the rule up, so
    // the temporary, the second create, succeeds.
    EXPECT_EQ(exclusive, r.rule != service_call::create && r.rule != service_call::create_new);
    const bool temporary = d.create_temporary("OUT", h);
    EXPECT_EQ(temporary, r.rule != service_call::create_temporary);
    if (temporary) {
      uint16_t written = 0;
      ASSERT_TRUE(d.write(h, "new", 3, written));
      bool closed = true;
      EXPECT_EQ(d.commit_temporary(h, closed), r.committed);
      // Tells a failed close from a failed replace: both leave committed false, but only the
      // "close" row also clears this flag.
      EXPECT_EQ(closed, r.closed);
    }
    EXPECT_EQ(testing_support::read_file("OUT"), r.committed ? "new" : "old");
    // Holds after a failed commit too: the commit gives the handle up either way, so the caller
    // has nothing left to close.
    EXPECT_EQ(d.open_handles(), 0);
    EXPECT_TRUE(testing_support::temporaries_left().empty());
  }
}

TEST_F(FaultyDosTest, MemoryProbeVersionConsoleAndKeys) {
  dos::faulty_services d(700);
  uint16_t seg = 0, largest = 0;
  EXPECT_FALSE(d.allocate(0xFFFF, seg, largest));
  EXPECT_EQ(largest, 700);
  // Makes the request that was just refused succeed, for callers that must cope with a probe that
  // is granted.
  d.grant_memory_probe();
  EXPECT_TRUE(d.allocate(0xFFFF, seg, largest));
  d.set_version(1);
  EXPECT_EQ(d.version_major(), 1);
  d.console_write("ab", 2);
  d.keyboard_flush();
  // Comes back without a real key press, so a program that waits for a key can run unattended;
  // reads and flushes are counted apart.
  d.read_key_no_echo();
  EXPECT_EQ(d.console(), "ab");
  EXPECT_EQ(d.key_reads(), 1);
  EXPECT_EQ(d.keyboard_flushes(), 1);
  EXPECT_EQ(d.interrupt_vector_offset(dos::kRecordManagerInterrupt), 0);
}

}  // namespace
