// What stands at the names the evaluation reads and writes, and why it
// refuses one of them.
//
// The evaluation's own files (the competition files it reads, S<n>.t,
// sorted.w, sorted.m, best.txt and the reports it writes) are regular
// files. A FIFO at such a name would stall the evaluation in its open
// (nobody writes or reads at the other end), and a device, a socket or a
// FIFO cannot be replaced whole, so each is refused with what it is; it is
// never written in place. A name is looked at as the services open it:
// any letter case, a drive prefix, symbolic links followed.
#pragma once

#include <string>

namespace evaluation {

// Empty when the name reaches a regular file, a folder or nothing;
// otherwise what it reaches, as "is a FIFO, not a regular file". (A
// folder fails in its own way where it is opened, with the system's
// reason.)
std::string special_file_problem(const char* name);

// Why a report cannot be written at name, found before any run: the
// folder it would go into is missing or no folder, or the name reaches a
// folder or anything else that is no regular file. Empty when the path
// can take a report (whether the runner may write there is known only
// when the report is written).
std::string report_path_problem(const std::string& name);

// The reason a file of the evaluation could not be written, for a
// message: what stands at the name when it is no regular file (whatever
// error the services gave for it), else the system's text for error, or
// "a write failed" when the services gave none.
std::string write_failure_reason(const char* name, int error);

}  // namespace evaluation
