// The work files of a run and their names.
//
// A name is the WORK drive prefix (when WORK was given), then
// "SORTWORK.", the USER character (or "0"), "0" and a suffix: 1 to 9 and A
// to U for the sorted strings, X for the result of an intermediate merge,
// Z for the header work file. work_file_set counts the strings written so
// far; after an intermediate merge only string 1 is left.
#pragma once

#include <cstdint>

#include "engine/core/file_name.h"
#include "engine/core/limits.h"
#include "engine/core/settings.h"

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
  uint16_t count = 0;  // strings written so far, at most 30
};

}  // namespace engine
