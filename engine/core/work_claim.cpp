#include "engine/core/work_claim.h"

#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/core/folder_failure.h"
#include "engine/core/own_names.h"
#include "engine/core/status_codes.h"

namespace engine {
namespace {

// The characters a run without USER may take, in the order it tries them.
constexpr char kCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kCharacterCount = sizeof kCharacters - 1;

// The claim's name: the set's folder prefix and "SORTWORK.c0".
file_name claim_name(const run_settings& settings, char c) {
  run_settings named = settings;
  named.user_char = c;
  file_name name = name_work_file(named, '0');
  name[std::strlen(name.data()) - 1] = '\0';  // without the suffix
  return name;
}

// A claim that is held is tried again every kPause; after kQuiet the
// listener hears of the wait.
constexpr std::chrono::milliseconds kPause{20};
constexpr std::chrono::seconds kQuiet{1};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// 249 for a claim that cannot be made: the set's folder and the system's
// reason; a link or anything else at the lock file names that file.
bool fail_to_claim(dos::services& dos, run_status& status, const file_name& claim, int error) {
  if (status.code != 0) return fail(status, status::kNoWorkFileSet);
  if (error == ELOOP || error == EEXIST) {
    file_name lock = claim;
    const size_t n = lock.length();
    for (size_t i = 0; i < n; ++i) lock[i] = upper(lock[i]);
    std::memcpy(lock.data() + n, ".LCK", 5);
    fail_on_taken_name(dos, status, status::kNoWorkFileSet, lock.data());
  } else {
    fail_in_folder(status, status::kNoWorkFileSet, failure_cause::work_set, dos, claim.data(), error);
  }
  return false;
}

}  // namespace

void work_claim::prepare(const run_context& run, run_settings& settings, name_check check) {
  run_ = &run;
  settings_ = &settings;
  check_ = check;
}

bool work_claim::ensure(run_status& status) {
  if (held()) return true;
  assert(run_ && settings_);
  if (!acquire(*settings_, status, run_->options.listener)) return false;
  return !check_ || check_(*run_, *settings_, requested_, status);
}

bool work_claim::acquire(run_settings& settings, run_status& status, run_listener* listener) {
  drop();
  requested_ = settings.user_char;
  character_ = settings.user_char;
  const bool user = settings.marks.given(kStmtUser);
  int start = 0;
  while (start < kCharacterCount && kCharacters[start] != upper(requested_)) ++start;
  // The characters this run may take: its own, then with no USER every
  // other one after it.
  const int choices = user ? 1 : kCharacterCount;
  const auto began = std::chrono::steady_clock::now();
  bool told = false;
  for (;;) {
    int error = 0;  // of the first character that cannot be claimed at all
    file_name refused;
    bool busy = false;
    for (int i = 0; i < choices; ++i) {
      const char c = i == 0 ? requested_ : kCharacters[(start + i) % kCharacterCount];
      const file_name name = claim_name(settings, c);
      uint16_t handle = 0;
      if (dos_.claim(name.data(), false, handle)) {
        claim_ = dos::file_handle(dos_, handle);
        character_ = c;
        settings.user_char = c;
        return true;
      }
      if (dos_.last_error() == EWOULDBLOCK) {
        busy = true;
      } else if (error == 0) {
        error = dos_.last_error() != 0 ? dos_.last_error() : EIO;
        refused = name;
      }
    }
    // Nothing held by another run, yet nothing claimed: it cannot be made.
    if (!busy) return fail_to_claim(dos_, status, refused, error);
    if (!told && listener && std::chrono::steady_clock::now() - began >= kQuiet) {
      told = true;
      if (user)
        listener->waiting_for_work_files(name_string(settings, 0).data(),
                                         name_string(settings, kMaxWorkFiles - 1).data());
      else {
        char folder[file_name::kCapacity + 1] = {};
        folder_of_name(dos_, claim_name(settings, requested_).data(), folder, sizeof folder);
        listener->waiting_for_a_work_file_set(folder);
      }
    }
    std::this_thread::sleep_for(kPause);
  }
}

bool work_claim::track(const char* name) {
  entry* empty = nullptr;
  for (entry& e : entries_) {
    if (e.ticket != 0 && std::strcmp(e.name.data(), name) == 0) return true;
    if (e.ticket == 0 && !empty) empty = &e;
  }
  if (!empty || !empty->name.assign(name, std::strlen(name))) return false;
  if (!dos_.track_scratch(name, empty->ticket)) {
    *empty = entry{};
    return false;
  }
  return true;
}

void work_claim::untrack(const char* name) {
  for (entry& e : entries_)
    if (e.ticket != 0 && std::strcmp(e.name.data(), name) == 0) {
      dos_.untrack_scratch(e.ticket);
      e = entry{};
    }
}

bool work_claim::fresh_temporary(const run_context& run, const run_settings& settings, run_file_test taken,
                                 file_name& name) {
  constexpr uint32_t kDigits = kCharacterCount;
  constexpr uint32_t kNames = kDigits * kDigits * kDigits;
  while (temporaries_ < kNames) {
    const uint32_t n = temporaries_++;
    name = {};
    size_t at = 0;
    if (settings.marks.given(kStmtWork)) {
      name[at++] = settings.work_drive[0];
      name[at++] = settings.work_drive[1];
    }
    std::memcpy(name.data() + at, "SORT", 4);
    at += 4;
    name[at++] = character_;
    name[at++] = kCharacters[n / (kDigits * kDigits)];
    name[at++] = kCharacters[n / kDigits % kDigits];
    name[at++] = kCharacters[n % kDigits];
    std::memcpy(name.data() + at, ".TMP", 5);
    if (taken(run, name.data())) continue;
    return track(name.data());
  }
  return false;
}

void work_claim::release() {
  drop();
  run_ = nullptr;
  settings_ = nullptr;
  check_ = nullptr;
}

void work_claim::drop() {
  for (entry& e : entries_)
    if (e.ticket != 0) {
      dos_.untrack_scratch(e.ticket);
      e = entry{};
    }
  claim_.close();
  temporaries_ = 0;
}

}  // namespace engine
