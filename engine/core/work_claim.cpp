#include "engine/core/work_claim.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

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

// A claimed USER set is waited for quietly for about a second.
constexpr int kQuietTries = 50;
constexpr std::chrono::milliseconds kQuietPause{20};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool work_claim::acquire(run_settings& settings, run_status& status, run_listener* listener) {
  release();
  requested_ = settings.user_char;
  character_ = settings.user_char;
  if (settings.marks.given(kStmtUser)) {
    // The user chose the names: wait for them, for a second quietly, then
    // saying so.
    const file_name name = claim_name(settings, requested_);
    uint16_t handle = 0;
    bool held = false;
    for (int tries = 0; tries < kQuietTries && !held; ++tries) {
      held = dos_.claim(name.data(), false, handle);
      if (!held && dos_.last_error() != EWOULDBLOCK) return fail(status, status::kNoWorkFileSet);
      if (!held) std::this_thread::sleep_for(kQuietPause);
    }
    if (!held) {
      if (listener)
        listener->waiting_for_work_files(name_string(settings, 0).data(),
                                         name_string(settings, kMaxWorkFiles - 1).data());
      if (!dos_.claim(name.data(), true, handle)) return fail(status, status::kNoWorkFileSet);
    }
    claim_ = dos::file_handle(dos_, handle);
    return true;
  }
  int start = 0;
  while (start < kCharacterCount && kCharacters[start] != upper(requested_)) ++start;
  for (int i = 0; i < kCharacterCount; ++i) {
    const char c = i == 0 ? requested_ : kCharacters[(start + i) % kCharacterCount];
    uint16_t handle = 0;
    if (!dos_.claim(claim_name(settings, c).data(), false, handle)) continue;
    claim_ = dos::file_handle(dos_, handle);
    character_ = c;
    settings.user_char = c;
    return true;
  }
  return fail(status, status::kNoWorkFileSet);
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
  for (entry& e : entries_)
    if (e.ticket != 0) {
      dos_.untrack_scratch(e.ticket);
      e = entry{};
    }
  claim_.close();
  temporaries_ = 0;
}

}  // namespace engine
