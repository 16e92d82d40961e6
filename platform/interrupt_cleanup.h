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
// slot and unlink(2)s its path (the private folders of temporaries last,
// once the files in them are gone), write(2)s one line to standard error and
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
// A commit (the rename that puts a finished temporary in place of its
// file) is never cut in two by the handler: from scratch::begin_commit to
// scratch::end_commit a signal is only noted, in whichever thread it
// lands (a signal mask would hold it off in one thread alone). When the
// file was not put in place, a noted signal then takes effect as above.
// When it was, the truth has changed: the output is complete and the old
// one gone. A program that asked for hold_after_commit keeps noting
// signals from then on, finishes its run and reports it, and asks
// held_signal() at its end to say that the signal came after the output
// was complete, with its own exit code; other programs act on the signal
// at once, as before the commit.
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

// Signals that come once a commit has put its file in place are held
// until the program ends (see above); for a program whose run ends with
// the commit of its output (sortrun).
SORTENGINE_PROGRAM_INTERFACE void hold_after_commit(bool on = true);

// The signal held since a commit put its file in place, 0 when none came.
// The hold lasts until the process ends.
SORTENGINE_PROGRAM_INTERFACE int held_signal();

// Marks whether a line without its end (a progress line) stands on the
// terminal of standard error; while it does, the handler clears it
// ("\r\033[K") before its own line.
SORTENGINE_PROGRAM_INTERFACE void mark_open_line(bool open);

namespace scratch {

// Records a host path (at most kPathSize - 1 bytes); false when the
// registry is full or the path too long. Tickets are never 0.
bool track(const char* path, uint16_t& ticket);
// The same for a name in the folder that `folder` (a descriptor, open for
// as long as the entry lives) is open on, whatever the length of its path.
bool track_at(int folder, const char* name, uint16_t& ticket);
// A folder of the run's own in that folder, which holds tracked files:
// the handler removes it (empty by then) after every tracked file.
bool track_folder_at(int folder, const char* name, uint16_t& ticket);
// Records the lock file of a claim, before it is opened. The handler
// removes it only when it can have the file's lock, so never while
// another process holds it; lock_through tells the descriptor the run
// locks it through (-1 before it is opened, and before it is closed).
bool track_lock(const char* path, uint16_t& ticket);
void lock_through(uint16_t ticket, int fd);
void untrack(uint16_t ticket);
// Around the rename of a commit: signals are held from begin_commit;
// end_commit tells whether the file is now in place (see above).
void begin_commit();
void end_commit(bool in_place);
// Live entries (for tests).
int tracked();

}  // namespace scratch
}  // namespace dos
