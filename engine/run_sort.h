/* The sort engine's one entry, for C and C++ programs alike.
 *
 * run_sort runs one sort run in the current directory: it reads the files
 * named in input_spec (names joined by "+"), selects, sorts and reformats
 * their records as the control statements say, and writes output_name.
 * The three texts are NUL-terminated and at most 255 characters long; a
 * longer one fails the run with status 252 before anything is read or
 * written. On return *count holds the low 16 bits of the number of records
 * written and *status the status code (0 success), also after a failure.
 * Returns 0. The engine keeps nothing from one call to the next and prints
 * nothing but the prompts that its statements ask for.
 *
 * Installed as <sortengine/run_sort.h>; link with -lsortengine (pkg-config
 * sortengine, or the CMake target SortEngine::sortengine). */
#ifndef SORTENGINE_RUN_SORT_H
#define SORTENGINE_RUN_SORT_H

#include <stdint.h>

#if defined(__GNUC__)
#define SORTENGINE_API __attribute__((visibility("default")))
#else
#define SORTENGINE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

SORTENGINE_API int run_sort(const char* input_spec, const char* output_name, const char* control_statements,
                            int16_t* count, int16_t* status);

#ifdef __cplusplus
}
#endif

#endif /* SORTENGINE_RUN_SORT_H */
