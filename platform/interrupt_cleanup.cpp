#include "platform/interrupt_cleanup.h"

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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
  char path[kPathSize];
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free atomics");
static_assert(std::atomic<bool>::is_always_lock_free, "the handler needs lock-free atomics");

slot g_slots[kSlots];
std::atomic<bool> g_closing{false};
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

void on_interrupt(int sig) {
  g_closing.store(true);
  for (slot& s : g_slots) {
    int live = kLive;
    if (!s.state.compare_exchange_strong(live, kTaken)) continue;
    if (s.lock) remove_lock_file(s);
    else ::unlink(s.path);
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

}  // namespace

void install_interrupt_cleanup(const char* program) {
  std::strncpy(g_program, program, sizeof g_program - 1);
  g_program[sizeof g_program - 1] = '\0';
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&action.sa_mask, sig);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

void mark_open_line(bool open) { g_open_line.store(open); }

namespace scratch {

namespace {

bool enter(const char* path, bool lock, uint16_t& ticket) {
  const size_t n = std::strlen(path);
  if (n == 0 || n >= kPathSize) return false;
  if (g_closing.load()) wait_for_the_end();
  for (int i = 0; i < kSlots; ++i) {
    int free = kFree;
    if (!g_slots[i].state.compare_exchange_strong(free, kWriting)) continue;
    std::memcpy(g_slots[i].path, path, n + 1);
    g_slots[i].lock = lock;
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

bool track(const char* path, uint16_t& ticket) { return enter(path, false, ticket); }

bool track_lock(const char* path, uint16_t& ticket) { return enter(path, true, ticket); }

void lock_through(uint16_t ticket, int fd) {
  if (ticket == 0 || ticket > kSlots) return;
  g_slots[ticket - 1].fd.store(fd);
}

void untrack(uint16_t ticket) {
  if (ticket == 0 || ticket > kSlots) return;
  int live = kLive;
  if (!g_slots[ticket - 1].state.compare_exchange_strong(live, kFree) && g_closing.load()) wait_for_the_end();
}

int tracked() {
  int n = 0;
  for (const slot& s : g_slots) n += s.state.load() == kLive ? 1 : 0;
  return n;
}

}  // namespace scratch
}  // namespace dos
