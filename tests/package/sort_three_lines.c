/* A C program of a user of the installed library: sorts three text lines
 * with run_sort and checks the count, the status and the bytes written.
 * Run in an empty directory; exit code 0 when all is as it should be. */
#include <stdio.h>
#include <string.h>

#include <sortengine/run_sort.h>

static const char kInput[] = "b\r\nc\r\na\r\n";
static const char kSorted[] = "a\r\nb\r\nc\r\n\x1A";

int main(void) {
  FILE* in = fopen("IN.TXT", "wb");
  if (!in || fwrite(kInput, 1, sizeof kInput - 1, in) != sizeof kInput - 1 || fclose(in) != 0) {
    fputs("cannot write IN.TXT\n", stderr);
    return 1;
  }
  int16_t count = -1;
  int16_t status = -1;
  if (run_sort("IN.TXT", "OUT.TXT", "SORT (1,1,C,A)", &count, &status) != 0) {
    fputs("run_sort did not return 0\n", stderr);
    return 1;
  }
  if (count != 3 || status != 0) {
    fprintf(stderr, "count %d status %d, expected 3 and 0\n", count, status);
    return 1;
  }
  char out[64];
  FILE* result = fopen("OUT.TXT", "rb");
  const size_t n = result ? fread(out, 1, sizeof out, result) : 0;
  if (result) fclose(result);
  if (n != sizeof kSorted - 1 || memcmp(out, kSorted, n) != 0) {
    fputs("OUT.TXT does not hold the sorted lines\n", stderr);
    return 1;
  }
  puts("sorted 3 lines, status 0");
  return 0;
}
