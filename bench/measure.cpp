// measure: runs one command and reports what it cost, for the benchmarks.
//
//   measure [-r REPORT] [-s STDOUT] -- COMMAND [ARG ...]
//
// It forks, executes COMMAND (searched in PATH) and waits for it, then
// appends one line to REPORT (default: standard error):
//
//   wall=S user=S sys=S maxrss_kb=K rchar=B wchar=B read_bytes=B write_bytes=B cancelled_write_bytes=B exit=N
//
// wall is the elapsed time from fork to reaping (monotonic clock); user,
// sys and maxrss_kb come from the rusage of the reaped child, which covers
// the child and every descendant it waited for (the peak RSS is the largest
// of them). The I/O figures are the difference of this process's own
// /proc/self/io before and after: the kernel adds a reaped child's I/O
// counts (its own and its reaped descendants') to its parent, and this
// process does no I/O of its own in between. wchar counts every byte
// handed to write calls (outputs and temporary files alike, also files
// removed again); write_bytes counts the bytes the child made dirty for
// the storage layer; cancelled_write_bytes the part of those dropped
// because the file was truncated or removed before it reached the disk.
// A figure that cannot be read is -1. STDOUT, when given, becomes the
// command's standard output (truncated first).
//
// The exit code is the command's, 128 + the signal number when a signal
// ended it, 127 when it could not be started, 125 for a usage error.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

struct io_counts {
  long long rchar = -1, wchar = -1, read_bytes = -1, write_bytes = -1, cancelled = -1;
};

io_counts read_own_io() {
  io_counts c;
  std::FILE* f = std::fopen("/proc/self/io", "r");
  if (!f) return c;
  char key[64];
  long long value = 0;
  while (std::fscanf(f, "%63[^:]: %lld ", key, &value) == 2) {
    const std::string k = key;
    if (k == "rchar") c.rchar = value;
    else if (k == "wchar") c.wchar = value;
    else if (k == "read_bytes") c.read_bytes = value;
    else if (k == "write_bytes") c.write_bytes = value;
    else if (k == "cancelled_write_bytes") c.cancelled = value;
  }
  std::fclose(f);
  return c;
}

long long difference(long long before, long long after) {
  return before < 0 || after < 0 ? -1 : after - before;
}

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int usage() {
  std::fputs("usage: measure [-r REPORT] [-s STDOUT] -- COMMAND [ARG ...]\n", stderr);
  return 125;
}

}  // namespace

int main(int argc, char** argv) {
  const char* report_path = nullptr;
  const char* stdout_path = nullptr;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if ((arg == "-r" || arg == "-s") && i + 1 < argc) {
      (arg == "-r" ? report_path : stdout_path) = argv[++i];
    } else {
      return usage();
    }
  }
  if (i >= argc) return usage();

  const io_counts before = read_own_io();
  const double start = now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("measure: fork");
    return 127;
  }
  if (child == 0) {
    if (stdout_path) {
      const int fd = open(stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) {
        std::perror("measure: standard output");
        _exit(127);
      }
      close(fd);
    }
    execvp(argv[i], argv + i);
    std::fprintf(stderr, "measure: cannot run %s: %s\n", argv[i], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  rusage usage_of_child{};
  pid_t reaped;
  do {
    reaped = wait4(child, &status, 0, &usage_of_child);
  } while (reaped < 0 && errno == EINTR);
  const double wall = now() - start;
  const io_counts after = read_own_io();
  if (reaped < 0) {
    std::perror("measure: wait");
    return 127;
  }
  const int exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

  std::FILE* report = report_path ? std::fopen(report_path, "a") : stderr;
  if (!report) {
    std::perror("measure: report");
    return 125;
  }
  std::fprintf(report,
               "wall=%.6f user=%.6f sys=%.6f maxrss_kb=%ld rchar=%lld wchar=%lld read_bytes=%lld "
               "write_bytes=%lld cancelled_write_bytes=%lld exit=%d\n",
               wall, seconds(usage_of_child.ru_utime), seconds(usage_of_child.ru_stime),
               usage_of_child.ru_maxrss, difference(before.rchar, after.rchar),
               difference(before.wchar, after.wchar), difference(before.read_bytes, after.read_bytes),
               difference(before.write_bytes, after.write_bytes),
               difference(before.cancelled, after.cancelled), exit_code);
  if (report != stderr) std::fclose(report);
  return exit_code;
}
