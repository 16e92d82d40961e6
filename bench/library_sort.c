/* library_sort: one sort run through the library's C interface, for the
 * library benchmark.
 *
 *   library_sort ENTRY INPUT_SPEC OUTPUT_NAME CONTROL_STATEMENTS
 *
 * ENTRY: ex (run_sort_ex with the default options, which take the threads
 * and memory of SORTRUN_THREADS and SORTRUN_MEMORY) or run_sort. Prints
 * "records=N status=S" as sortrun does; exit code 0 for status 0. */
#include <stdio.h>
#include <string.h>

#include <sortengine/run_sort.h>

int main(int argc, char** argv) {
  unsigned long records = 0;
  int status = 0;
  if (argc != 5 || (strcmp(argv[1], "ex") != 0 && strcmp(argv[1], "run_sort") != 0)) {
    fputs("usage: library_sort ex|run_sort INPUT_SPEC OUTPUT_NAME CONTROL_STATEMENTS\n", stderr);
    return 2;
  }
  if (strcmp(argv[1], "ex") == 0) {
    const struct run_sort_options options = RUN_SORT_OPTIONS_INIT;
    uint32_t count = 0;
    status = run_sort_ex(argv[2], argv[3], argv[4], &options, &count);
    records = count;
  } else {
    int16_t count = 0;
    int16_t code = 0;
    run_sort(argv[2], argv[3], argv[4], &count, &code);
    records = (uint16_t)count;
    status = (uint16_t)code;
  }
  printf("records=%lu status=%d\n", records, status);
  return status == 0 ? 0 : 1;
}
