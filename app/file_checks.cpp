#include "app/file_checks.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/posix_dos.h"

namespace evaluation {

namespace {

// What a file that is no regular file is, in words; empty for a regular
// file.
std::string kind_of(const struct stat& sb) {
  if (S_ISREG(sb.st_mode)) return "";
  if (S_ISDIR(sb.st_mode)) return "a folder";
  if (S_ISFIFO(sb.st_mode)) return "a FIFO";
  if (S_ISSOCK(sb.st_mode)) return "a socket";
  if (S_ISCHR(sb.st_mode) || S_ISBLK(sb.st_mode)) return "a device";
  return "no regular file";
}

std::string not_regular(const std::string& kind) { return "is " + kind + ", not a regular file"; }

}  // namespace

std::string special_file_problem(const char* name) {
  struct stat sb;
  if (::stat(dos::final_path(name).c_str(), &sb) != 0) return "";
  if (S_ISREG(sb.st_mode) || S_ISDIR(sb.st_mode)) return "";
  return not_regular(kind_of(sb));
}

std::string report_path_problem(const std::string& name) {
  const std::string path = dos::final_path(name.c_str());
  struct stat sb;
  if (::stat(path.c_str(), &sb) == 0) return S_ISREG(sb.st_mode) ? "" : not_regular(kind_of(sb));
  if (errno != ENOENT) return std::strerror(errno);
  // Not there yet: its folder must be.
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  if (::stat(folder.c_str(), &sb) != 0) return std::strerror(errno);
  if (!S_ISDIR(sb.st_mode)) return std::strerror(ENOTDIR);
  return "";
}

std::string write_failure_reason(const char* name, int error) {
  // What stands there says more than the error the services gave for it
  // (ESPIPE, EISDIR, or EEXIST when it appeared while the file was written).
  struct stat sb;
  if (error != 0 && ::stat(dos::final_path(name).c_str(), &sb) == 0 && !S_ISREG(sb.st_mode))
    return not_regular(kind_of(sb));
  if (error != 0) return std::strerror(error);
  return "a write failed";
}

}  // namespace evaluation
