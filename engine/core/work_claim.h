// work_claim: a run's hold on its work-file set, and the run's list of
// scratch files that go when the program is interrupted.
//
// A work-file set is a folder (the current directory, or the folder of
// the WORK drive) and a work-file character (USER, "0" when not given):
// the strings SORTWORK.c01 to SORTWORK.c0U, the merge file SORTWORK.c0X,
// the header work file SORTWORK.c0Z, and the temporary files SORTcnnn.TMP
// that fresh_temporary hands out. Two runs that wrote the same set at once
// would truncate and delete each other's files, so a run claims its set
// for its whole life through the DOS services' claim, which dies with the
// process: the set of a killed run is free again at once. Each file of the
// set is created exclusively; a stale file of the runner's own at its name
// (one a killed run left) is removed first, and anything else there (a
// link, a folder, a pipe, another user's file) is left alone and refuses
// the file (see own_names.h). Files of the set that the run does not
// create are not touched.
//
// A run claims its set when it first needs a file of it (ensure(): the
// header work file, the first work file, the first temporary of the
// merge, the hand-over's work files), not before: a run held in memory
// never touches the work folder. The memory-variable files are no part of
// a set (every run names them alike) and need no claim.
//
// When the set is claimed by another run: without a USER statement the run
// takes the next free character of 0-9, A-Z after its own (so independent
// runs in one folder go on side by side, and none waits for another that
// sits at a diskette prompt); when every character is held by live runs
// it waits for one to be given up. With USER the names were chosen by the
// user, so they stay and the run waits until the set is free. Either
// wait is quiet for a second, then the listener hears of it. A claim that
// cannot be made at all (the folder may not be written, a link at the
// lock file of a USER set, every character refused for such a reason):
// 249, with the folder and the system's reason in the facts.
//
// track() records a file of the run (a work file before it is created, a
// temporary) with the services' scratch registry, once per name; release()
// forgets them all and gives the claim up, at the end of every run. Files
// that a failed run leaves on disk (its work files) are then no longer
// removed on an interrupt of a later run.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/file_name.h"
#include "engine/core/run_context.h"
#include "engine/core/run_options.h"
#include "engine/core/run_status.h"
#include "engine/core/settings.h"
#include "engine/core/work_files.h"
#include "platform/dos.h"
#include "platform/file_handle.h"

namespace engine {

class work_claim {
 public:
  explicit work_claim(dos::services& dos) : dos_(dos) {}
  ~work_claim() { release(); }
  work_claim(const work_claim&) = delete;
  work_claim& operator=(const work_claim&) = delete;

  // Claims the set that the settings name; another free character goes
  // into settings.user_char when the run may change it (no USER). 249.
  // A run that has waited a second tells the listener (may be null) and
  // waits on.
  bool acquire(run_settings& settings, run_status& status, run_listener* listener = nullptr);

  // The check of the run's names against the set it claims (211).
  using name_check = bool (*)(const run_context& run, const run_settings& settings, char requested,
                              run_status& status);
  // Makes the claim ready for the run: its context and its settings, whose
  // work-file character ensure() sets (the only setting that changes after
  // the run is prepared, before any work-file name is made), and the
  // check that follows the claim. Both must outlive the run.
  void prepare(const run_context& run, run_settings& settings, name_check check);
  // Claims the prepared set the first time the run needs a file of it;
  // true at once while it is held. 249, or the check's 211.
  bool ensure(run_status& status);
  bool held() const { return claim_.is_open(); }
  // The character asked for, and the one the claim holds.
  char requested() const { return requested_; }
  char character() const { return character_; }

  // Records the file that name reaches for removal on an interrupt; a
  // name recorded before is not recorded again. False when the services
  // cannot record it (the file must then not be created).
  bool track(const char* name);
  void untrack(const char* name);

  // A name for a temporary file in the claimed folder that no other run
  // uses while the claim is held: the WORK drive prefix, then SORTcnnn.TMP
  // (c the claimed character, nnn counting up in 0-9, A-Z), passing over
  // any that reaches an input file or the output file of the run; already
  // tracked. False when the run has used them all or tracking fails. The
  // caller creates and removes the file; untrack() after the removal
  // frees its entry. `taken` tells whether a name reaches one of the run's
  // own files.
  using run_file_test = bool (*)(const run_context& run, const char* name);
  bool fresh_temporary(const run_context& run, const run_settings& settings, run_file_test taken,
                       file_name& name);

  // Forgets every tracked file, gives the claim up and forgets the run.
  void release();

 private:
  static constexpr int kEntries = 64;  // 32 work files, the rest for temporaries
  struct entry {
    file_name name;
    uint16_t ticket = 0;
  };

  void drop();

  dos::services& dos_;
  const run_context* run_ = nullptr;  // prepared for: the run, its settings and check
  run_settings* settings_ = nullptr;
  name_check check_ = nullptr;
  dos::file_handle claim_;
  char requested_ = '0';
  char character_ = '0';
  uint32_t temporaries_ = 0;  // handed out so far
  std::array<entry, kEntries> entries_{};
};

}  // namespace engine
