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
// When the set is claimed by another run: without a USER statement the run
// takes the next free character of 0-9, A-Z after its own (so independent
// runs in one folder go on side by side, and none waits for another that
// sits at a diskette prompt); with USER the names were chosen by the user,
// so they stay and the run waits until the set is free. No free character,
// or a claim the services cannot give: 249.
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
  // A run with USER that has waited a second tells the listener (may be
  // null) and waits on.
  bool acquire(run_settings& settings, run_status& status, run_listener* listener = nullptr);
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

  // Forgets every tracked file and gives the claim up.
  void release();

 private:
  static constexpr int kEntries = 64;  // 32 work files, the rest for temporaries
  struct entry {
    file_name name;
    uint16_t ticket = 0;
  };

  dos::services& dos_;
  dos::file_handle claim_;
  char requested_ = '0';
  char character_ = '0';
  uint32_t temporaries_ = 0;  // handed out so far
  std::array<entry, kEntries> entries_{};
};

}  // namespace engine
