// The standard descriptors of a program, made safe before it opens a file.
//
// A program started with descriptor 0, 1 or 2 closed (`prog >&-`) would
// hand that number to the first file it opens, and then write its screen
// text or its warnings into that file. guard_standard_streams, the first
// call of a program's main, opens /dev/null on each of them that is closed,
// so that no file can ever take their place; what the program would have
// shown there goes nowhere.
//
// It also makes a failed write to standard output (a full disk, a closed
// pipe whose SIGPIPE is ignored) an error, as the usual tools do: at exit,
// when anything written to standard output did not reach it, the program
// says "<program>: writing to standard output failed: <reason>" on standard
// error and ends with exit code 1.
//
// When /dev/null cannot be opened the program ends at once with exit code
// 1 (saying so on standard error when that is open).
#pragma once

#include "platform/program_interface.h"

namespace dos {

SORTENGINE_PROGRAM_INTERFACE void guard_standard_streams(const char* program);

}  // namespace dos
