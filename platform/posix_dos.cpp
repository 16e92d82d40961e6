#include "platform/posix_dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/interrupt_cleanup.h"
#include "platform/usable_cpus.h"

extern char** environ;

namespace dos {
namespace {

constexpr uint16_t kFirstHandle = 5;

bool equal_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Splits a DOS name into the directory it lies in and its last component.
void split_name(const char* name, std::string& directory, std::string& base) {
  std::string n = name;
  directory.clear();
  if (n.size() >= 2 && n[1] == ':' && std::isalpha(static_cast<unsigned char>(n[0]))) {
    char var[] = "SORTRUN_DRIVE_X";
    var[sizeof var - 2] = static_cast<char>(std::toupper(static_cast<unsigned char>(n[0])));
    const char* dir = std::getenv(var);
    if (dir && *dir) directory = dir;
    n = n.substr(2);
  }
  const size_t slash = n.rfind('/');
  if (slash != std::string::npos) {
    std::string sub = n.substr(0, slash + 1);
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

}  // namespace

std::string resolve_name(const char* name) {
  std::string directory, base;
  split_name(name, directory, base);
  const std::string exact = join(directory, base);
  struct stat sb;
  if (base.empty() || ::lstat(exact.c_str(), &sb) == 0) return exact;
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return exact;
  std::string found;
  while (const dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    if (equal_ignoring_case(entry, base) && (found.empty() || entry < found)) found = entry;
  }
  ::closedir(dir);
  return found.empty() ? exact : join(directory, found);
}

posix_services::posix_services() {
  std::string error;
  if (!free_paragraphs_setting(free_paragraphs_, error)) free_paragraphs_ = kDefaultFreeParagraphs;
}

posix_services::posix_services(uint16_t free_paragraphs) : free_paragraphs_(free_paragraphs) {}

posix_services::~posix_services() {
  for (const open_file& f : files_)
    if (f.fd >= 0) ::close(f.fd);
  if (spool_fd_ >= 0) ::close(spool_fd_);
}

bool posix_services::failed(int error) {
  last_error_ = error;
  return false;
}

posix_services::open_file* posix_services::file_of(uint16_t handle) {
  if (handle < kFirstHandle) return nullptr;
  const size_t i = handle - kFirstHandle;
  return i < files_.size() && files_[i].fd >= 0 ? &files_[i] : nullptr;
}

bool posix_services::keep(int fd, bool stream, uint16_t& handle) {
  size_t i = 0;
  while (i < files_.size() && files_[i].fd >= 0) ++i;
  if (i + kFirstHandle > 0xFFFF) {
    ::close(fd);
    return failed(EMFILE);
  }
  if (i == files_.size()) files_.emplace_back();
  files_[i] = open_file{fd, stream, 0};
  handle = static_cast<uint16_t>(i + kFirstHandle);
  return true;
}

bool posix_services::is_stream_name(const char* name) const {
  return dash_is_standard_stream_ && name[0] == '-' && name[1] == '\0';
}

// Standard input is copied, at its first open, into a temporary file that
// is unlinked at once (in TMPDIR, else the current directory, where the
// run's work files go too); every open of "-" then reads that copy from
// its start, and can be positioned like any input file.
bool posix_services::open_standard_input(uint16_t& handle) {
  if (spool_fd_ < 0) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = dir && *dir ? dir : ".";
    pattern += "/.sortrun-stdin-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return failed(errno);
    ::unlink(pattern.c_str());
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int error = errno;
        ::close(fd);
        return failed(error);
      }
      if (n == 0) break;
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(fd, buffer + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          const int error = w < 0 ? errno : ENOSPC;
          ::close(fd);
          return failed(error);
        }
        done += w;
      }
    }
    spool_fd_ = fd;
  }
  // A descriptor of its own (its own position) on the copy; where the
  // system has no /proc, a duplicate moved to the start.
  const std::string self = "/proc/self/fd/" + std::to_string(spool_fd_);
  int fd = ::open(self.c_str(), O_RDONLY);
  if (fd < 0) {
    fd = ::dup(spool_fd_);
    if (fd < 0) return failed(errno);
    ::lseek(fd, 0, SEEK_SET);
  }
  return keep(fd, false, handle);
}

bool posix_services::create(const char* name, uint16_t& handle) {
  last_error_ = 0;
  if (is_stream_name(name)) {
    const int fd = ::dup(STDOUT_FILENO);
    if (fd < 0) return failed(errno);
    return keep(fd, true, handle);
  }
  const std::string path = resolve_name(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return failed(errno);
  return keep(fd, false, handle);
}

bool posix_services::open(const char* name, open_mode mode, uint16_t& handle) {
  last_error_ = 0;
  if (is_stream_name(name)) {
    if (mode != open_mode::read_only) return failed(EBADF);
    return open_standard_input(handle);
  }
  const std::string path = resolve_name(name);
  int flags = O_RDONLY;
  if (mode == open_mode::write_only) flags = O_WRONLY;
  if (mode == open_mode::read_write) flags = O_RDWR;
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return failed(errno);
  struct stat sb;
  if (::fstat(fd, &sb) != 0 || S_ISDIR(sb.st_mode)) {
    ::close(fd);
    return failed(EISDIR);
  }
  return keep(fd, false, handle);
}

bool posix_services::read_fully(uint16_t handle, std::optional<uint64_t> position, void* buffer, size_t count,
                                size_t& got) {
  last_error_ = 0;
  got = 0;
  const open_file* f = file_of(handle);
  if (!f || f->stream) return failed(EBADF);
  auto* p = static_cast<uint8_t*>(buffer);
  while (got < count) {
    const ssize_t n = position ? ::pread(f->fd, p + got, count - got, static_cast<off_t>(*position + got))
                               : ::read(f->fd, p + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return true;
}

bool posix_services::read(uint16_t handle, void* buffer, uint16_t count, uint16_t& got) {
  size_t n = 0;
  const bool ok = read_fully(handle, std::nullopt, buffer, count, n);
  got = static_cast<uint16_t>(n);
  return ok;
}

bool posix_services::write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& written) {
  size_t all = 0;
  const bool ok = write_large(handle, buffer, count, all);
  written = static_cast<uint16_t>(all);
  return ok;
}

bool posix_services::seek(uint16_t handle, seek_from from, int32_t offset, uint32_t& position) {
  last_error_ = 0;
  const open_file* f = file_of(handle);
  if (!f) return failed(EBADF);
  if (f->stream) {
    // A stream cannot be moved; it tells how far it has been written.
    if (from != seek_from::current || offset != 0) return failed(ESPIPE);
    position = f->stream_position;
    return true;
  }
  const int whence = from == seek_from::start ? SEEK_SET : from == seek_from::current ? SEEK_CUR : SEEK_END;
  const off_t r = ::lseek(f->fd, offset, whence);
  if (r < 0) return failed(errno);
  if (r > static_cast<off_t>(0xFFFFFFFFu)) return failed(EFBIG);
  position = static_cast<uint32_t>(r);
  return true;
}

bool posix_services::close(uint16_t handle) {
  last_error_ = 0;
  open_file* f = file_of(handle);
  if (!f) return failed(EBADF);
  const int fd = f->fd;
  f->fd = -1;
  return ::close(fd) == 0 || failed(errno);
}

bool posix_services::remove(const char* name) {
  last_error_ = 0;
  const std::string path = resolve_name(name);
  return ::unlink(path.c_str()) == 0 || failed(errno);
}

bool posix_services::rename(const char* from, const char* to) {
  last_error_ = 0;
  const std::string source = resolve_name(from);
  struct stat sb;
  if (::lstat(source.c_str(), &sb) != 0) return failed(errno);
  // DOS refuses to rename onto an existing name.
  const std::string target = resolve_name(to);
  if (::lstat(target.c_str(), &sb) == 0) return failed(EEXIST);
  return ::rename(source.c_str(), target.c_str()) == 0 || failed(errno);
}

bool posix_services::read_at(uint16_t handle, uint32_t position, void* buffer, uint16_t count,
                             uint16_t& got) {
  size_t n = 0;
  const bool ok = read_fully(handle, position, buffer, count, n);
  got = static_cast<uint16_t>(n);
  return ok;
}

bool posix_services::read_large_at(uint16_t handle, uint64_t position, void* buffer, size_t count,
                                   size_t& got) {
  return read_fully(handle, position, buffer, count, got);
}

bool posix_services::write_large(uint16_t handle, const void* buffer, size_t count, size_t& written) {
  last_error_ = 0;
  written = 0;
  open_file* f = file_of(handle);
  if (!f) return failed(EBADF);
  const auto* p = static_cast<const uint8_t*>(buffer);
  bool ok = true;
  while (written < count) {
    const ssize_t n = ::write(f->fd, p + written, count - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      last_error_ = errno;
      ok = errno == ENOSPC;  // a full disk shows as a short write
      break;
    }
    if (n == 0) break;
    written += static_cast<size_t>(n);
  }
  if (f->stream) f->stream_position = static_cast<uint32_t>(f->stream_position + written);
  return ok;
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
    path = link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
  }
  return path;
}

namespace {

// A host path cut into its folder (with the slash, or empty) and its name.
void split_path(const std::string& path, std::string& folder, std::string& base) {
  const size_t slash = path.rfind('/');
  folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  base = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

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

bool posix_services::temporary_name(const char* name, char* temporary, size_t size) {
  if (size == 0) return false;
  temporary[0] = '\0';
  const std::string target = final_path(name);
  struct stat sb;
  if (::stat(target.c_str(), &sb) == 0 && !S_ISREG(sb.st_mode)) return true;  // written in place
  std::string folder, base;
  split_path(target, folder, base);
  if (base.empty()) return false;
  // The process number makes the name unique among processes, the count
  // among the runs of this one.
  static std::atomic<unsigned> count{0};
  const std::string name_text = folder + base + "." + std::to_string(::getpid()) + "-" +
                                std::to_string(count.fetch_add(1) + 1) + ".tmp";
  if (name_text.size() >= size) return false;
  std::memcpy(temporary, name_text.c_str(), name_text.size() + 1);
  return true;
}

bool posix_services::replace(const char* from, const char* to) {
  const std::string source = resolve_name(from);
  const std::string target = final_path(to);
  struct stat sb;
  if (::lstat(source.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) return false;
  if (::stat(target.c_str(), &sb) == 0) {
    if (!S_ISREG(sb.st_mode)) return false;
    ::chmod(source.c_str(), sb.st_mode & 0777);  // best effort: the bytes matter more
  }
  return ::rename(source.c_str(), target.c_str()) == 0;
}

#ifndef __linux__
#error "claims use Linux's abstract socket namespace; another system needs its own posix_services::claim"
#endif

// A claim is a Unix socket bound to a name in Linux's abstract namespace:
// the name is "sortrun-claim:" and the folder's device and inode numbers
// (its path text when it does not exist) and the claim's name in upper
// case. Binding fails with EADDRINUSE while another socket holds that
// name, in this process or any other; the kernel frees the name when the
// socket is closed, also when its process is killed. So a claim needs no
// file in the user's folder, leaves nothing behind after a crash, has no
// stale lock to break, and works between threads of one process as well
// (a lock of fcntl(2) would not). Processes in other network namespaces
// (containers) do not see each other's claims.
bool posix_services::claim(const char* name, bool wait, uint16_t& handle) {
  std::string directory, base;
  split_name(name, directory, base);
  const std::string folder = directory.empty() ? "." : directory;
  std::string key = "sortrun-claim:";
  struct stat sb;
  if (::stat(folder.c_str(), &sb) == 0) {
    key += std::to_string(sb.st_dev) + ":" + std::to_string(sb.st_ino);
  } else {
    char here[kPathSize];
    key += folder[0] == '/' || !::getcwd(here, sizeof here) ? folder : std::string(here) + "/" + folder;
  }
  key += ":";
  for (const char c : base) key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (key.size() + 1 > sizeof address.sun_path) {
    // A long folder path: its FNV-1a hash stands for it.
    uint64_t h = 1469598103934665603ull;
    for (const char c : key) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    key = "sortrun-claim:#" + std::to_string(h);
  }
  std::memcpy(address.sun_path + 1, key.data(), key.size());  // sun_path[0] = 0: abstract
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + key.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  for (;;) {
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return keep(fd, false, handle);
    if (errno != EADDRINUSE || !wait) break;
    const timespec pause{0, 20 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  ::close(fd);
  return false;
}

bool posix_services::track_scratch(const char* name, uint16_t& ticket) {
  return scratch::track(resolve_name(name).c_str(), ticket);
}

void posix_services::untrack_scratch(uint16_t ticket) { scratch::untrack(ticket); }

uint16_t posix_services::largest_free() const {
  uint32_t cursor = kArenaBase;
  uint32_t best = 0;
  for (const block& b : blocks_) {
    best = std::max<uint32_t>(best, b.segment - cursor);
    cursor = static_cast<uint32_t>(b.segment) + b.paragraphs;
  }
  best = std::max<uint32_t>(best, kArenaBase + free_paragraphs_ - cursor);
  return static_cast<uint16_t>(best);
}

bool posix_services::allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
  largest = largest_free();
  if (paragraphs == 0 || paragraphs > largest) return false;
  if (arena_.empty()) arena_.assign(static_cast<size_t>(free_paragraphs_) * 16, 0);
  uint32_t cursor = kArenaBase;
  size_t at = 0;
  for (; at < blocks_.size(); ++at) {
    if (blocks_[at].segment - cursor >= paragraphs) break;
    cursor = static_cast<uint32_t>(blocks_[at].segment) + blocks_[at].paragraphs;
  }
  segment = static_cast<uint16_t>(cursor);
  blocks_.insert(blocks_.begin() + static_cast<long>(at), block{segment, paragraphs});
  return true;
}

bool posix_services::release(uint16_t segment) {
  for (size_t i = 0; i < blocks_.size(); ++i)
    if (blocks_[i].segment == segment) {
      blocks_.erase(blocks_.begin() + static_cast<long>(i));
      return true;
    }
  return false;
}

uint8_t* posix_services::address(uint16_t segment) {
  if (arena_.empty()) arena_.assign(static_cast<size_t>(free_paragraphs_) * 16, 0);
  if (segment < kArenaBase) return arena_.data();
  return arena_.data() + static_cast<size_t>(segment - kArenaBase) * 16;
}

void posix_services::console_write(const char* text, size_t length) {
  FILE* console = console_fd_ == 2 ? stderr : stdout;
  std::fwrite(text, 1, length, console);
  std::fflush(console);
}

void posix_services::keyboard_flush() {
  if (::isatty(STDIN_FILENO)) ::tcflush(STDIN_FILENO, TCIFLUSH);
}

void posix_services::read_key_no_echo() {
  char c;
  if (::isatty(STDIN_FILENO)) {
    termios saved;
    if (::tcgetattr(STDIN_FILENO, &saved) == 0) {
      termios raw = saved;
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
      while (::read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {
      }
      ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
      return;
    }
  }
  // Not a terminal: one byte; end of input counts as a key.
  while (::read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {
  }
}

namespace {

// An executable regular file.
bool runnable(const std::string& path) {
  struct stat sb;
  return ::stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program a command word names: a word with a slash as it stands;
// otherwise the first runnable file of that name in the absolute entries
// of PATH. Empty, "." and other relative entries are passed over, so a
// program in the current directory is never run by its bare name.
std::string find_program(const std::string& word) {
  if (word.find('/') != std::string::npos) return runnable(word) ? word : std::string();
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "";
  size_t start = 0;
  while (start < dirs.size()) {
    const size_t colon = dirs.find(':', start);
    const std::string dir =
        dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty() && dir[0] == '/') {
      // Built by appending only: GCC 12 at -O3 reports a false overlap for
      // a string put in front of another here.
      std::string candidate(dir);
      if (candidate.back() != '/') candidate.push_back('/');
      candidate.append(word);
      if (runnable(candidate)) return candidate;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return std::string();
}

}  // namespace

int posix_services::run_command(const char* command) {
  // The words of the command, without a shell; a program that is not
  // found fails quietly.
  std::vector<std::string> words;
  std::string word;
  for (const char* p = command; *p; ++p) {
    if (*p == ' ' || *p == '\t') {
      if (!word.empty()) words.push_back(word), word.clear();
    } else {
      word += *p;
    }
  }
  if (!word.empty()) words.push_back(word);
  if (words.empty()) return -1;
  const std::string program = find_program(words[0]);
  if (program.empty()) return -1;
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid;
  std::fflush(stdout);
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

bool free_paragraphs_setting(uint16_t& paragraphs, std::string& error) {
  paragraphs = kDefaultFreeParagraphs;
  const char* text = std::getenv("SORTRUN_FREE_PARAGRAPHS");
  if (!text) return true;
  if (!*text) {
    error = "SORTRUN_FREE_PARAGRAPHS is empty; it must be a decimal number of paragraphs";
    return false;
  }
  uint64_t v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') {
      error =
          std::string("SORTRUN_FREE_PARAGRAPHS=") + text + " is not a decimal number of 16-byte paragraphs";
      return false;
    }
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    if (v > kDefaultFreeParagraphs) v = kDefaultFreeParagraphs + 1;
  }
  paragraphs = static_cast<uint16_t>(std::min<uint64_t>(v, kDefaultFreeParagraphs));
  return true;
}

namespace {

// A positive decimal number with an optional suffix (K, M or G, either
// case) as a count of units; false for anything else or an overflow.
bool parse_size(const char* text, uint64_t& value) {
  value = 0;
  const char* p = text;
  if (*p < '0' || *p > '9') return false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (value > (UINT64_MAX - 9) / 10) return false;
    value = value * 10 + static_cast<uint64_t>(*p - '0');
  }
  int shift = 0;
  if (*p == 'K' || *p == 'k') shift = 10;
  else if (*p == 'M' || *p == 'm') shift = 20;
  else if (*p == 'G' || *p == 'g') shift = 30;
  if (shift != 0) ++p;
  if (*p != '\0' || value == 0) return false;
  if (value > (UINT64_MAX >> shift)) return false;
  value <<= shift;
  return true;
}

}  // namespace

uint64_t default_memory_bytes() {
  constexpr uint64_t kLeast = 64ull << 20;
  constexpr uint64_t kMost = 4ull << 30;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return kLeast;
  const uint64_t quarter = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size) / 4;
  return std::clamp(quarter, kLeast, kMost);
}

bool memory_setting(uint64_t& bytes, std::string& error) {
  bytes = default_memory_bytes();
  const char* text = std::getenv("SORTRUN_MEMORY");
  if (!text) return true;
  uint64_t value = 0;
  if (!parse_size(text, value)) {
    error = std::string("SORTRUN_MEMORY=") + text +
            " is not a positive number of bytes (with an optional K, M or G)";
    return false;
  }
  bytes = value;
  return true;
}

bool threads_setting(uint16_t& threads, std::string& error) {
  constexpr uint64_t kMostThreads = 256;
  const long cores = static_cast<long>(usable_cpus());
  threads = static_cast<uint16_t>(std::clamp<long>(cores, 1, static_cast<long>(kMostThreads)));
  const char* text = std::getenv("SORTRUN_THREADS");
  if (!text) return true;
  uint64_t value = 0;
  bool digits = *text != '\0';
  for (const char* p = text; *p && digits; ++p) {
    if (*p < '0' || *p > '9') digits = false;
    else if (value <= kMostThreads) value = value * 10 + static_cast<uint64_t>(*p - '0');
  }
  if (!digits || value == 0 || value > kMostThreads) {
    error = std::string("SORTRUN_THREADS=") + text + " is not a number of threads from 1 to 256";
    return false;
  }
  threads = static_cast<uint16_t>(value);
  return true;
}

}  // namespace dos
