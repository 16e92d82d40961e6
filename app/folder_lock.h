// One evaluation at a time in a folder.
//
// An evaluation writes S<n>.t, the sorted files, best.txt and its reports
// in the current folder; two at once there would rank each other's files.
// So an evaluation holds, for as long as it runs, an exclusive flock(2) on
// a descriptor of the folder itself (open(".")). A second evaluation in the
// same folder says once on the diagnostics stream that it waits, and goes
// on when the first ends; the kernel gives the lock up with the process,
// however it ends, so nothing is ever left to clean up. The sort engine's
// own claims never lock this descriptor.
//
// A folder whose file system keeps no such locks is said so once, and the
// evaluation goes on without: its files are still written whole (each by
// a rename), only runs at once are no longer kept apart.
#pragma once

#include <cstdio>

namespace evaluation {

class folder_lock {
 public:
  // Locks folder (the current folder for "."), waiting while another
  // holder has it; notes go to diagnostics, each with "evaluate: " before
  // it.
  folder_lock(const char* folder, std::FILE* diagnostics);
  ~folder_lock();
  folder_lock(const folder_lock&) = delete;
  folder_lock& operator=(const folder_lock&) = delete;

  // True when the lock is held (false only where it could not be taken).
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace evaluation
