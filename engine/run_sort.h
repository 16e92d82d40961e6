// The sort engine's one entry.
//
// run_sort runs one sort run: it reads the files named in input_spec
// (names joined by "+"), selects, sorts and reformats their records as the
// control statements say, and writes output_name. The three texts are
// NUL-terminated and at most 255 characters long; a longer one fails the
// run with status 252 before anything is read or written. On return *count holds the low 16 bits of the number of records written
// and *status the status code (0 success), also after a failure. Returns 0.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int run_sort(const char* input_spec, const char* output_name, const char* control_statements,
             int16_t* count, int16_t* status);

#ifdef __cplusplus
}

namespace dos {
class Dos;
}

namespace engine {
// The same run on the given DOS services; full_count (may be null) receives
// all 32 bits of the number of records written.
int run_sort_with(dos::Dos& services, const char* input_spec, const char* output_name,
                  const char* control_statements, int16_t* count, int16_t* status,
                  uint32_t* full_count);
}  // namespace engine
#endif
