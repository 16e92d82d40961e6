/* A C program of a user of the installed library: run_sort_ex with more
 * records than 16 bits count, its options, and run_sort_status_text for
 * every status code. Run in an empty directory; exit code 0 when all is as
 * it should be, else 1 with the faults on standard error. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sortengine/run_sort.h>

#define RECORDS 70000u

static int faults = 0;

static void check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "FAIL: %s\n", what);
    ++faults;
  }
}

/* Line i of the input: a key that puts the lines out of order, then the
 * line's number, CR LF. */
static void line_of(unsigned i, char* line) { sprintf(line, "%06u %05u\r\n", (i * 7919u) % RECORDS, i); }

static int write_input(const char* name) {
  FILE* f = fopen(name, "wb");
  char line[32];
  unsigned i;
  if (!f) return 0;
  for (i = 0; i < RECORDS; ++i) {
    line_of(i, line);
    fputs(line, f);
  }
  return fclose(f) == 0;
}

static char* read_all(const char* name, long* size) {
  FILE* f = fopen(name, "rb");
  char* bytes;
  *size = -1;
  if (!f) return NULL;
  fseek(f, 0, SEEK_END);
  *size = ftell(f);
  fseek(f, 0, SEEK_SET);
  bytes = malloc((size_t)*size + 1);
  if (bytes && fread(bytes, 1, (size_t)*size, f) != (size_t)*size) *size = -1;
  fclose(f);
  return bytes;
}

/* The output holds every key once, ascending, each line as written, and
 * ends with the byte 1Ah (or not, with LF line ends). */
static int sorted_output(const char* name, int lf) {
  long size;
  char* bytes = read_all(name, &size);
  const long line = lf ? 13 : 14;
  long k;
  int ok = bytes != NULL && size == (long)RECORDS * line + (lf ? 0 : 1);
  for (k = 0; ok && k < (long)RECORDS; ++k) {
    char key[8];
    sprintf(key, "%06ld", k);
    ok = memcmp(bytes + k * line, key, 6) == 0 && bytes[k * line + line - 1] == '\n' &&
         (lf || bytes[k * line + 12] == '\r');
  }
  if (ok && !lf) ok = bytes[size - 1] == 0x1A;
  free(bytes);
  return ok;
}

/* Every status code the engine returns; each has a text of its own. */
static const int kCodes[] = {
    0,     201,   202,   203,   204,   205,   206,   207,   208,   209,   210,   211,   212,   213,   214,
    215,   216,   217,   218,   219,   220,   221,   222,   225,   227,   228,   229,   231,   240,   242,
    243,   244,   245,   246,   247,   248,   249,   250,   251,   252,   253,   254,   255,   301,   302,
    303,   304,   306,   307,   308,   310,   311,   312,   313,   314,   315,   316,   317,   319,   320,
    321,   322,   323,   324,   325,   326,   620,   10002, 10003, 10004, 10005, 10006, 10007, 10008, 10010,
    10011, 10012, 10014, 10015, 10016, 10017, 10018, 10023, 10024, 10025, 10034};

static void check_status_texts(void) {
  const size_t n = sizeof kCodes / sizeof kCodes[0];
  size_t i, j;
  char what[96];
  for (i = 0; i < n; ++i) {
    const char* text = run_sort_status_text(kCodes[i]);
    sprintf(what, "status %d has a text of its own", kCodes[i]);
    check(text != NULL && text[0] != '\0' && strcmp(text, "unknown status") != 0, what);
    for (j = 0; text && j < i; ++j) {
      sprintf(what, "statuses %d and %d have different texts", kCodes[j], kCodes[i]);
      check(strcmp(text, run_sort_status_text(kCodes[j])) != 0, what);
    }
  }
  check(strcmp(run_sort_status_text(0), "success") == 0, "status 0 is success");
  check(strcmp(run_sort_status_text(214), "an input file could not be opened") == 0, "status 214's text");
  /* The families: a record manager status and two statements together. */
  check(strstr(run_sort_status_text(603), "record manager") != NULL, "status 603 is the record manager's");
  check(strstr(run_sort_status_text(10610), "together") != NULL, "status 10610 is a conflict");
  check(strstr(run_sort_status_text(12130), "together") != NULL, "status 12130 is a conflict");
  {
    /* Numbers inside a family's range that no run can give: pairs the
       conflict table allows, or that are no pair of statement numbers. */
    static const int kNoCodes[] = {-1,    1,     200,   230,   1000,  10036, 10201,
                                   10210, 10250, 12000, 13436, 65535, 65536, 1 << 30};
    for (i = 0; i < sizeof kNoCodes / sizeof kNoCodes[0]; ++i) {
      sprintf(what, "%d is an unknown status", kNoCodes[i]);
      check(strcmp(run_sort_status_text(kNoCodes[i]), "unknown status") == 0, what);
    }
  }
}

int main(void) {
  struct run_sort_options options = RUN_SORT_OPTIONS_INIT;
  uint32_t count = 0;
  int16_t short_count = 0;
  int16_t status = -1;
  int result;
  if (!write_input("IN.TXT")) {
    fputs("cannot write IN.TXT\n", stderr);
    return 1;
  }
  /* The whole count, through several passes and their merge. */
  options.threads = 2;
  result = run_sort_ex("IN.TXT", "OUT.TXT", "SORT (1,6,C,A)", &options, &count);
  check(result == 0, "run_sort_ex returns status 0");
  check(count == RECORDS, "run_sort_ex counts 70000 records");
  check(sorted_output("OUT.TXT", 0), "OUT.TXT holds the lines in key order");

  /* run_sort writes the same bytes; its count keeps 16 bits. */
  check(run_sort("IN.TXT", "OUT2.TXT", "SORT (1,6,C,A)", &short_count, &status) == 0, "run_sort returns 0");
  check(status == 0 && short_count == (int16_t)(RECORDS - 65536u), "run_sort's count is the low 16 bits");
  {
    long a, b;
    char* x = read_all("OUT.TXT", &a);
    char* y = read_all("OUT2.TXT", &b);
    check(x && y && a == b && memcmp(x, y, (size_t)a) == 0, "run_sort and run_sort_ex write the same bytes");
    free(x);
    free(y);
  }

  /* NULL options, and a struct that knows only its size: the defaults. */
  count = 0;
  check(run_sort_ex("IN.TXT", "OUT3.TXT", "SORT (1,6,C,A)", NULL, &count) == 0 && count == RECORDS,
        "run_sort_ex with no options");
  {
    struct run_sort_options shorter;
    memset(&shorter, 0xFF, sizeof shorter); /* the fields behind size must not be read */
    shorter.size = sizeof(uint32_t);
    count = 0;
    check(run_sort_ex("IN.TXT", "OUT4.TXT", "SORT (1,6,C,A)", &shorter, &count) == 0 && count == RECORDS &&
              sorted_output("OUT4.TXT", 0),
          "run_sort_ex with a struct of the size field alone takes the defaults");
  }

  /* LF line ends: the input is read at LF (the CR stays in the line) and
   * no end byte is written. */
  options.lf_line_ends = 1;
  count = 0;
  check(run_sort_ex("IN.TXT", "OUT5.TXT", "SORT (1,6,C,A)", &options, &count) == 0 && count == RECORDS,
        "run_sort_ex with LF line ends");
  {
    long size;
    char* bytes = read_all("OUT5.TXT", &size);
    check(bytes && size == (long)RECORDS * 14 && bytes[size - 1] == '\n', "LF output has no end byte");
    free(bytes);
  }

  /* A failure: the status, its text, and the count so far. */
  count = 7;
  result = run_sort_ex("NOFILE.TXT", "OUT6.TXT", "SORT (1,6,C,A)", &options, &count);
  check(result == 214 && count == 0, "a missing input gives 214 and count 0");
  check(run_sort_ex("IN.TXT", "OUT6.TXT", "NOSUCH", NULL, NULL) == 201, "a bad statement gives 201");

  check_status_texts();
  if (faults != 0) return 1;
  puts("sorted 70000 records; every status has its text");
  return 0;
}
