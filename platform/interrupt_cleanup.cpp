#include "platform/interrupt_cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"

namespace dos {
namespace {

// Slot states.
constexpr int kFree = 0;
constexpr int kWriting = 1;
constexpr int kLive = 2;
constexpr int kTaken = 3;  // by the handler

// Enough for several runs at once in one process, each with its 32 work
// files and its output.
constexpr int kSlots = 256;

struct slot {
  std::atomic<int> state{kFree};
  // A lock file: removed only while the handler holds its lock (see
  // remove_lock_file). fd is the descriptor the run locks it through, or -1.
  bool lock = false;
  std::atomic<int> fd{-1};
  // A private folder of temporaries: removed (it is empty by then) after
  // every file, which may lie in it.
  bool folder_entry = false;
  // The folder the path is taken in: a descriptor of it, or the current
  // folder (AT_FDCWD).
  int folder = AT_FDCWD;
  char path[kPathSize];
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free atomics");
static_assert(std::atomic<bool>::is_always_lock_free, "the handler needs lock-free atomics");

// Where the process stands with its signals: open (a signal ends it),
// committing or committed (a signal is noted in g_held), closing (the
// handler is removing the files and ends the process).
constexpr int kOpen = 0;
constexpr int kCommitting = 1;
constexpr int kCommitted = 2;
constexpr int kClosing = 3;

slot g_slots[kSlots];
std::atomic<bool> g_closing{false};
std::atomic<int> g_phase{kOpen};
std::atomic<int> g_held{0};
std::atomic<bool> g_hold_after_commit{false};
std::atomic<bool> g_open_line{false};
char g_program[64] = "program";

// Once the handler runs, the process ends; a thread that would touch the
// registry now waits for that.
[[noreturn]] void wait_for_the_end() {
  for (;;) ::pause();
}

void put(const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

bool names_locked_file(int fd, const char* path) {
  struct stat held, named;
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
         ::lstat(path, &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// A lock file may be another run's, and removing it while that run holds
// it would let a third run in beside it. Removing it while holding its
// lock is always safe: every claimant checks, once it has the lock, that
// the name still is the file it locked. So the handler removes it only
// when it can have its lock: through the run's own descriptor (which
// holds it already, or gets it now), else through one of its own (a file
// the run has created but not locked yet, or one nobody holds).
void remove_lock_file(const slot& s) {
  const int own = s.fd.load();
  if (own >= 0 && names_locked_file(own, s.path)) {
    ::unlink(s.path);
    return;
  }
  const int fd = ::open(s.path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  if (names_locked_file(fd, s.path)) ::unlink(s.path);
  ::close(fd);
}

// The removal of the files and the end of the process.
[[noreturn]] void end_with(int sig) {
  g_closing.store(true);
  for (const bool folders : {false, true}) {
    for (slot& s : g_slots) {
      int live = kLive;
      if (!s.state.compare_exchange_strong(live, kTaken)) continue;
      if (s.folder_entry && !folders) {
        s.state.store(kLive);  // its turn comes with the folders
        continue;
      }
      if (s.lock) remove_lock_file(s);
      else ::unlinkat(s.folder, s.path, s.folder_entry ? AT_REMOVEDIR : 0);
    }
  }
  // A reader that went away (SIGPIPE, as under "| head") is no news to
  // the user: the program ends quietly, as a filter does.
  if (sig != SIGPIPE) {
    if (g_open_line.load()) put("\r\033[K");
    put(g_program);
    put(": interrupted by ");
    put(signal_name(sig));
    put("; the run's work files and unfinished output are removed\n");
  }
  ::_exit(128 + sig);
}

// The first signal of a commit is kept; later ones add nothing.
void note(int sig) {
  int none = 0;
  g_held.compare_exchange_strong(none, sig);
}

// Only an open process is ended; within a commit the signal is noted,
// and once the handler is closing, a second signal has nothing to add.
void on_interrupt(int sig) {
  int phase = kOpen;
  if (g_phase.compare_exchange_strong(phase, kClosing)) end_with(sig);
  if (phase == kCommitting || phase == kCommitted) note(sig);
}

}  // namespace

void install_interrupt_cleanup(const char* program) {
  std::strncpy(g_program, program, sizeof g_program - 1);
  g_program[sizeof g_program - 1] = '\0';
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  // The handler returns when it only notes a signal; the calls it came
  // between go on.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&action.sa_mask, sig);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

void mark_open_line(bool open) { g_open_line.store(open); }

void hold_after_commit(bool on) { g_hold_after_commit.store(on); }

int held_signal() { return g_phase.load() == kCommitted ? g_held.load() : 0; }

namespace scratch {

namespace {

enum class kind { file, lock, folder };

bool enter(int folder, const char* path, kind k, uint16_t& ticket) {
  const size_t n = std::strlen(path);
  if (n == 0 || n >= kPathSize) return false;
  if (g_closing.load()) wait_for_the_end();
  for (int i = 0; i < kSlots; ++i) {
    int free = kFree;
    if (!g_slots[i].state.compare_exchange_strong(free, kWriting)) continue;
    std::memcpy(g_slots[i].path, path, n + 1);
    g_slots[i].lock = k == kind::lock;
    g_slots[i].folder_entry = k == kind::folder;
    g_slots[i].folder = folder;
    g_slots[i].fd.store(-1);
    g_slots[i].state.store(kLive);
    // The handler may have begun while the path was written; then the
    // file must not be created any more.
    if (g_closing.load()) wait_for_the_end();
    ticket = static_cast<uint16_t>(i + 1);
    return true;
  }
  return false;
}

}  // namespace

bool track(const char* path, uint16_t& ticket) { return enter(AT_FDCWD, path, kind::file, ticket); }

bool track_at(int folder, const char* name, uint16_t& ticket) {
  return enter(folder, name, kind::file, ticket);
}

bool track_folder_at(int folder, const char* name, uint16_t& ticket) {
  return enter(folder, name, kind::folder, ticket);
}

bool track_lock(const char* path, uint16_t& ticket) { return enter(AT_FDCWD, path, kind::lock, ticket); }

void lock_through(uint16_t ticket, int fd) {
  if (ticket == 0 || ticket > kSlots) return;
  g_slots[ticket - 1].fd.store(fd);
}

void untrack(uint16_t ticket) {
  if (ticket == 0 || ticket > kSlots) return;
  int live = kLive;
  if (!g_slots[ticket - 1].state.compare_exchange_strong(live, kFree) && g_closing.load()) wait_for_the_end();
}

void begin_commit() {
  int phase = kOpen;
  if (g_phase.compare_exchange_strong(phase, kCommitting) || phase == kCommitted) return;
  if (phase == kClosing) wait_for_the_end();  // the handler came first: nothing is put in place
}

void end_commit(bool in_place) {
#ifdef SORTRUN_TEST_HOOKS
  // Test builds only: the process stops right behind the rename, so that
  // a test can send its signal into this very moment.
  if (in_place && std::getenv("SORTRUN_TEST_STOP_AFTER_COMMIT")) ::raise(SIGSTOP);
#endif
  if (g_phase.load() != kCommitting) return;  // committed before: the hold stays
  if (in_place && g_hold_after_commit.load()) {
    g_phase.store(kCommitted);
    return;
  }
  g_phase.store(kOpen);
  const int sig = g_held.exchange(0);
  if (sig == 0) return;
  int phase = kOpen;
  if (g_phase.compare_exchange_strong(phase, kClosing)) end_with(sig);
  wait_for_the_end();  // a signal after the store ends the process already
}

int tracked() {
  int n = 0;
  for (const slot& s : g_slots) n += s.state.load() == kLive ? 1 : 0;
  return n;
}

}  // namespace scratch
}  // namespace dos
