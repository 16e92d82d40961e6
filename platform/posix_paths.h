// Path helpers that the POSIX services' files share: a DOS name cut into
// its folder (the drive prefix resolved) and its last part, a host path
// cut the same way, and the two joined again.
#pragma once

#include <string>

namespace dos {

// Splits a DOS name into the folder it lies in (a drive prefix X: stands
// for SORTRUN_DRIVE_X) and its last part.
void split_name(const char* name, std::string& directory, std::string& base);

// The folder joined with a name, with one slash between them.
std::string join(const std::string& directory, const std::string& base);

// A host path cut into its folder (with the slash, or empty) and its name.
void split_path(const std::string& path, std::string& folder, std::string& base);

}  // namespace dos
