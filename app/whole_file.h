// A file written whole by a library that opens its output by a path of
// its own (the spreadsheet writer).
//
// The library is given the path /proc/self/fd/N of an unnamed file in
// memory (memfd_create): a path that reaches this process's own
// descriptor, which no other process can open and no neighbour can swap
// for a link. Once the library says the file is complete, its bytes are
// copied into a temporary of the services beside the target, which
// replaces the target in one step as every other file of the evaluation
// does (text_file.h): the target holds its old bytes or all of the new
// ones. A target the runner may not write, or one that is no regular file
// (a folder, a FIFO, a device), is refused and left as it is. A killed run
// leaves nothing behind: the memory file has no name, and the services'
// temporary has none either or is removed by the next run.
#pragma once

#include <functional>
#include <string>

#include "platform/dos.h"

namespace evaluation {

// Calls write with the path to write to; true when write returned true
// and the file is in place under the target's name. Otherwise false with
// the reason in reason (write's own reason when it failed).
bool write_whole_file(dos::services& services, const std::string& target,
                      const std::function<bool(const std::string& path, std::string& reason)>& write,
                      std::string& reason);

}  // namespace evaluation
