// The results evaluation: twelve sort runs, then the ranking.
#pragma once

#include <cstdio>

#include "platform/dos.h"

namespace evaluation {

// Runs the whole evaluation with the given command line on the given
// services; console text goes to out. Returns the exit code.
int evaluate(int argc, const char* const* argv, dos::Dos& services, std::FILE* out);

}  // namespace evaluation
