/* The sort engine's entries, for C and C++ programs alike (C99).
 *
 * A run reads the files named in input_spec (names joined by "+"; a name
 * with blanks, commas, brackets or "+" in it between double quotes),
 * selects, sorts and reformats their records as the control statements
 * say, and writes output_name, in the current directory. The three texts
 * are NUL-terminated and at most 255 characters long; a longer one fails
 * the run with status 252 before anything is read or written. The engine
 * keeps nothing from one call to the next and prints nothing but the
 * prompts that its statements ask for.
 *
 * A run that sorts merges its sorted passes by the total order of its keys
 * where the keys allow it, on up to `threads` threads and in up to
 * `memory_bytes` of real memory (beyond it in temporary files); the output
 * is the same byte for byte as through the work files SORTWORK.001 to
 * SORTWORK.00U, which the other runs use. Unless the caller sets them, the
 * threads come from the variable SORTRUN_THREADS (else the machine's cores,
 * at most 4) and the memory from SORTRUN_MEMORY (else 256 MiB); a value
 * that these variables do not allow is passed over for the default.
 *
 * Installed as <sortengine/run_sort.h>; link with -lsortengine (pkg-config
 * sortengine, or the CMake target SortEngine::sortengine). See run_sort(3). */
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

/* One run with the default options. On return *count holds the low 16
 * bits of the number of records written and *status the status code (0
 * success), also after a failure; either may be NULL. Returns 0. */
SORTENGINE_API int run_sort(const char* input_spec, const char* output_name, const char* control_statements,
                            int16_t* count, int16_t* status);

/* What a run tells its caller beside its status, through the warning
 * function of struct run_sort_options. `file` is the input file's name as
 * the run opened it; `bytes` as the kind says. */
enum run_sort_warning_kind {
  /* The last `bytes` bytes of `file` are no complete line (no line end
   * follows them) and were left out. */
  RUN_SORT_WARNING_PARTIAL_LINE = 1,
  /* The last `bytes` bytes of `file` are no complete record of the file
   * type and were left out. */
  RUN_SORT_WARNING_PARTIAL_RECORD = 2,
  /* The first line of the text file `file` ends in LF alone while the run
   * reads lines that end in CR LF (lf_line_ends not set); bytes is 0. */
  RUN_SORT_WARNING_LF_LINE_ENDS = 3
};

/* Called on the thread that called run_sort_ex, while the run goes on;
 * it must not start another run. */
typedef void (*run_sort_warning_fn)(void* context, int kind, const char* file, uint64_t bytes);

/* How run_sort_ex carries out a run. `size` comes first and tells the
 * library how much of the struct the caller knows: set it to
 * sizeof(struct run_sort_options) (RUN_SORT_OPTIONS_INIT does). A field
 * that lies beyond `size` takes its default, so that a program built
 * against an older, shorter struct keeps working when fields are added
 * behind the last one; fields that this library does not know are not
 * read. Every field at 0 is the default. */
struct run_sort_options {
  uint32_t size;
  /* Nonzero: text lines end at LF instead of CR LF (input of TXT, TAB, MP
   * and PCB; the CRLF item of OUTR writes LF), and no end byte 1Ah is
   * written. */
  int32_t lf_line_ends;
  /* Nonzero: file names up to the system's path limit; 0: at most 63
   * characters, as run_sort. */
  int32_t long_names;
  /* Threads of the run, 1 to 256 (more count as 256); 0: the default. */
  uint32_t threads;
  /* Real memory for the sorted passes kept for the merge, in bytes; 0: the
   * default. */
  uint64_t memory_bytes;
  /* Receives each warning of the run with warning_context; NULL: none is
   * passed on. */
  run_sort_warning_fn warning;
  void* warning_context;
};

#define RUN_SORT_OPTIONS_INIT \
  { sizeof(struct run_sort_options), 0, 0, 0, 0, 0, 0 }

/* One run with the given options (NULL: the defaults). *count (may be
 * NULL) receives the number of records written, all 32 bits, also after a
 * failure. Returns the status code, 0 for success. */
SORTENGINE_API int run_sort_ex(const char* input_spec, const char* output_name,
                               const char* control_statements, const struct run_sort_options* options,
                               uint32_t* count);

/* The meaning of a status code in a short English text ("success" for 0,
 * "unknown status" for a code that the engine never returns). The text is
 * static; it is never NULL. */
SORTENGINE_API const char* run_sort_status_text(int status);

#ifdef __cplusplus
}
#endif

#endif /* SORTENGINE_RUN_SORT_H */
