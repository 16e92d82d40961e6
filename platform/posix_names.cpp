// The POSIX services' names: DOS names resolved to host paths (a drive
// prefix through SORTRUN_DRIVE_X, an existing entry found whatever its
// letter case), the files they reach, and the identity and folder of a
// name.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix_dos.h"
#include "platform/posix_paths.h"

namespace dos {
namespace {

// Names pass through in stages: split_name turns the drive prefix into a folder, resolve_name
// looks for the entry on disk, and final_path follows symbolic links from there. identify,
// may_write and folder_of start from final_path, so they judge the file a link leads to. A path
// comes back even when nothing exists at it, which lets files still to be created be compared too.
bool equal_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

void split_name(const char* name, std::string& directory, std::string& base) {
  std::string n = name;
  directory.clear();
  if (n.size() >= 2 && n[1] == ':' && std::isalpha(static_cast<unsigned char>(n[0]))) {
    char var[] = "SORTRUN_DRIVE_X";
    // sizeof counts the closing null, so this index is the final X: "d:" reads SORTRUN_DRIVE_D.
    var[sizeof var - 2] = static_cast<char>(std::toupper(static_cast<unsigned char>(n[0])));
    const char* dir = std::getenv(var);
    if (dir && *dir) directory = dir;
    // The prefix goes even when the variable is unset or empty; the rest then counts from the
    // current folder.
    n = n.substr(2);
  }
  const size_t slash = n.rfind('/');
  if (slash != std::string::npos) {
    std::string sub = n.substr(0, slash + 1);
    // With C: set to /data, "C:in/a.txt" gives /data/in/ and a.txt, while "C:/in/a.txt" gives
    // /in/: a leading slash overrides the drive's folder.
    if (!directory.empty() && sub[0] != '/') directory += "/" + sub;
    else if (directory.empty() || sub[0] == '/') directory = sub;
    base = n.substr(slash + 1);
  } else {
    base = n;
  }
}

std::string join(const std::string& directory, const std::string& base) {
  if (directory.empty()) return base;
  if (directory.back() == '/') return directory + base;
  return directory + "/" + base;
}

void split_path(const std::string& path, std::string& folder, std::string& base) {
  const size_t slash = path.rfind('/');
  folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  base = slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string resolve_name(const char* name) {
  std::string directory, base;
  split_name(name, directory, base);
  const std::string exact = join(directory, base);
  struct stat sb;
  // lstat, not stat: a link whose target is missing still counts as an exact match.
  if (base.empty() || ::lstat(exact.c_str(), &sb) == 0) return exact;
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return exact;
  std::string found;
  while (const dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    // readdir promises no order, so the lowest entry in byte order wins: for "readme", README is
    // taken before Readme.
    if (equal_ignoring_case(entry, base) && (found.empty() || entry < found)) found = entry;
  }
  ::closedir(dir);
  return found.empty() ? exact : join(directory, found);
}

std::string final_path(const char* name) {
  std::string path = resolve_name(name);
  for (int depth = 0; depth < 40; ++depth) {  // as many links as the system follows
    struct stat sb;
    if (::lstat(path.c_str(), &sb) != 0 || !S_ISLNK(sb.st_mode)) return path;
    char target[kPathSize];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) return path;
    const std::string link(target, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    // A relative target counts from the link's own folder: /a/b pointing to c/d becomes /a/c/d.
    path = link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
  }
  return path;
}

void posix_services::identify(const char* name, file_identity& identity) {
  identity = file_identity{};
  const std::string path = final_path(name);
  struct stat sb;
  if (::stat(path.c_str(), &sb) == 0) {
    identity.exists = true;
    identity.device = sb.st_dev;
    identity.inode = sb.st_ino;
    return;
  }
  std::string folder, base;
  split_path(path, folder, base);
  // A missing file is known by its folder's device and inode plus its name in capitals, so out.txt
  // and OUT.TXT in one folder are the same file before either exists.
  for (const char c : base) identity.name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string f = folder.empty() ? "." : folder;
  if (::stat(f.c_str(), &sb) == 0) {
    identity.device = sb.st_dev;
    identity.inode = sb.st_ino;
    return;
  }
  // Neither the file nor its folder: the folder's path stands for it.
  char here[kPathSize];
  const std::string absolute = f[0] == '/' || !::getcwd(here, sizeof here) ? f : std::string(here) + "/" + f;
  identity.name = absolute + "/" + identity.name;
}

bool posix_services::same_file(const char* a, const char* b) {
  file_identity ia, ib;
  identify(a, ia);
  identify(b, ib);
  return ia == ib;
}

bool posix_services::may_write(const char* name) {
  last_error_ = 0;
  const std::string target = final_path(name);
  struct stat sb;
  if (::stat(target.c_str(), &sb) != 0) return true;  // not there: nothing to refuse
  // AT_EACCESS tests the effective user and group, as opening the file would; without it the real
  // ones are tested.
  return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0 || failed(errno);
}

void posix_services::folder_of(const char* name, char* folder, size_t size) {
  if (size == 0) return;
  std::string f, base;
  split_path(final_path(name), f, base);
  if (f.empty() || f[0] != '/') {
    char here[kPathSize];
    if (::getcwd(here, sizeof here)) f = std::string(here) + "/" + f;
  }
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  // For "./a" in /home/x, f was /home/x/./ and has lost its last slash, so the "/." left over goes
  // here.
  if (f.size() > 2 && f.compare(f.size() - 2, 2, "/.") == 0) f.resize(f.size() - 2);
  // A folder too long for the buffer is cut to size - 1 bytes, leaving room for the null.
  const size_t n = f.size() < size ? f.size() : size - 1;
  std::memcpy(folder, f.data(), n);
  folder[n] = '\0';
}

}  // namespace dos
