// PLACEHOLDER until the evaluation lands.
#include "app/evaluation.h"

namespace evaluation {
int evaluate(int, const char* const*, dos::Dos&, std::FILE*) { return 0; }
}  // namespace evaluation
