// The work files of a run and their names.
//
// A name is the WORK drive prefix (when WORK was given), then
// "SORTWORK.", the USER character (or "0"), "0" and a suffix: 1 to 9 and A
// to U for the sorted strings, X for the result of an intermediate merge,
// Z for the header work file. work_file_set counts the strings written so
// far (after an intermediate merge only string 1 is left) and keeps each
// one open from its creation to the merge that reads it, as it keeps the
// header work file from the header save to the copy into the output: a
// name the run made up is never opened again, so a link that someone
// swapped in meanwhile is never read.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/file_name.h"
#include "engine/core/limits.h"
#include "engine/core/settings.h"
#include "platform/file_handle.h"

namespace engine {

constexpr char kIntermediateSuffix = 'X';
constexpr char kHeaderSuffix = 'Z';
constexpr char kStringSuffixes[kMaxWorkFiles + 1] = "123456789ABCDEFGHIJKLMNOPQRSTU";

file_name name_work_file(const run_settings& settings, char suffix);

// The name of string k (0-based).
inline file_name name_string(const run_settings& settings, uint16_t k) {
  return name_work_file(settings, kStringSuffixes[k]);
}

struct work_file_set {
  uint16_t count = 0;                                   // strings written so far, at most 30
  std::array<dos::file_handle, kMaxWorkFiles> strings;  // open for reading and writing
  dos::file_handle header;                              // the header work file, when kept
};

}  // namespace engine
