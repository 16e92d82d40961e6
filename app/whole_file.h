// A file written whole by a writer that opens the file by its path itself
// (a library such as the spreadsheet writer): it writes a temporary file
// beside the target, which replaces the target only when the writer says
// it is complete. So the target holds its old bytes or all of the new
// ones, never a part.
//
// The temporary name is made by the services (the target's folder, links
// followed, the process number and a count); the file is created
// exclusively and never through a symbolic link before the writer opens
// it, is known to the interrupt clean-up while it exists, and is removed
// on every way out but success. A target that exists and is not a regular
// file (a device, a pipe) cannot be replaced: the writer then writes it in
// place; a folder is refused.
#pragma once

#include <functional>
#include <string>

#include "platform/dos.h"

namespace evaluation {

// Calls write with the path to write to; true when write returned true
// and the file is in place under the target's name.
bool write_whole_file(dos::services& services, const std::string& target,
                      const std::function<bool(const std::string& path)>& write);

}  // namespace evaluation
