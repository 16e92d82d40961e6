// Clean-up on interrupt: the scratch files of a run (its work files and
// an output that is not finished yet) go when the program is stopped by
// SIGINT, SIGTERM, SIGHUP or SIGPIPE (its reader went away).
//
// Design. A signal handler may only do what is async-signal-safe, so the
// handler does not call back into the engine. Instead the files to remove
// are kept, ahead of time, in a registry of fixed size that the handler
// can walk without allocating or locking: an array of slots, each a host
// path and an atomic state (free, being written, live, taken by the
// handler). The handler marks the process as closing, takes every live
// slot and unlink(2)s its path, write(2)s one line to standard error and
// ends the process with _exit(128 + the signal number); for SIGPIPE it
// writes no line. The kernel then drops the run's claims (locks) with the
// process; their lock files are in the registry too, and go only while
// the handler can have their lock (the file is then nobody else's).
//
// The DOS services fill the registry (services::track_scratch) before a file is
// created and empty it (untrack_scratch) only after the file is gone or
// has been renamed into place, so every file of a run is known while it
// exists. A thread that would change the registry after the handler began
// waits for the end of the process instead, so the handler never reads a
// half-written path and no file is created behind its back.
//
// Without install_interrupt_cleanup the registry is still kept (tests),
// and the signals keep their default action.
#pragma once

#include <cstdint>

#include "platform/program_interface.h"

namespace dos {

// Installs the handler for SIGINT, SIGTERM, SIGHUP and SIGPIPE (a signal
// that is ignored at start, as under nohup, stays ignored). program names
// the program in the line on standard error (none for SIGPIPE, which ends
// the program quietly with 141):
//   "<program>: interrupted by SIGINT; the run's work files and unfinished output are removed"
SORTENGINE_PROGRAM_INTERFACE void install_interrupt_cleanup(const char* program);

// Marks whether a line without its end (a progress line) stands on the
// terminal of standard error; while it does, the handler clears it
// ("\r\033[K") before its own line.
SORTENGINE_PROGRAM_INTERFACE void mark_open_line(bool open);

namespace scratch {

// Records a host path (at most kPathSize - 1 bytes); false when the
// registry is full or the path too long. Tickets are never 0.
bool track(const char* path, uint16_t& ticket);
// Records the lock file of a claim, before it is opened. The handler
// removes it only when it can have the file's lock, so never while
// another process holds it; lock_through tells the descriptor the run
// locks it through (-1 before it is opened, and before it is closed).
bool track_lock(const char* path, uint16_t& ticket);
void lock_through(uint16_t ticket, int fd);
void untrack(uint16_t ticket);
// Live entries (for tests).
int tracked();

}  // namespace scratch
}  // namespace dos
