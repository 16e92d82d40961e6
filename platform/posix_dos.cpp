#include "platform/posix_dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

PosixDos::PosixDos() {
  std::string error;
  if (!free_paragraphs_setting(free_paragraphs_, error)) free_paragraphs_ = kDefaultFreeParagraphs;
}

PosixDos::PosixDos(uint16_t free_paragraphs) : free_paragraphs_(free_paragraphs) {}

PosixDos::~PosixDos() {
  for (int fd : fds_)
    if (fd >= 0) ::close(fd);
}

int PosixDos::descriptor(uint16_t handle) const {
  if (handle < kFirstHandle) return -1;
  const size_t i = handle - kFirstHandle;
  return i < fds_.size() ? fds_[i] : -1;
}

namespace {
bool keep_fd(std::vector<int>& fds, int fd, uint16_t& handle) {
  for (size_t i = 0; i < fds.size(); ++i)
    if (fds[i] < 0) {
      fds[i] = fd;
      handle = static_cast<uint16_t>(i + kFirstHandle);
      return true;
    }
  if (fds.size() + kFirstHandle > 0xFFFF) {
    ::close(fd);
    return false;
  }
  fds.push_back(fd);
  handle = static_cast<uint16_t>(fds.size() - 1 + kFirstHandle);
  return true;
}
}  // namespace

bool PosixDos::create(const char* name, uint16_t& handle) {
  const std::string path = resolve_name(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return false;
  return keep_fd(fds_, fd, handle);
}

bool PosixDos::open(const char* name, OpenMode mode, uint16_t& handle) {
  const std::string path = resolve_name(name);
  int flags = O_RDONLY;
  if (mode == OpenMode::write_only) flags = O_WRONLY;
  if (mode == OpenMode::read_write) flags = O_RDWR;
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return false;
  struct stat sb;
  if (::fstat(fd, &sb) != 0 || S_ISDIR(sb.st_mode)) {
    ::close(fd);
    return false;
  }
  return keep_fd(fds_, fd, handle);
}

bool PosixDos::read(uint16_t handle, void* buffer, uint16_t count, uint16_t& got) {
  got = 0;
  const int fd = descriptor(handle);
  if (fd < 0) return false;
  auto* p = static_cast<uint8_t*>(buffer);
  while (got < count) {
    const ssize_t n = ::read(fd, p + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    got = static_cast<uint16_t>(got + n);
  }
  return true;
}

bool PosixDos::write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& written) {
  written = 0;
  const int fd = descriptor(handle);
  if (fd < 0) return false;
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (written < count) {
    const ssize_t n = ::write(fd, p + written, count - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == ENOSPC;  // a full disk shows as a short write
    }
    if (n == 0) break;
    written = static_cast<uint16_t>(written + n);
  }
  return true;
}

bool PosixDos::seek(uint16_t handle, SeekFrom from, int32_t offset, uint32_t& position) {
  const int fd = descriptor(handle);
  if (fd < 0) return false;
  const int whence = from == SeekFrom::start ? SEEK_SET : from == SeekFrom::current ? SEEK_CUR : SEEK_END;
  const off_t r = ::lseek(fd, offset, whence);
  if (r < 0 || r > static_cast<off_t>(0xFFFFFFFFu)) return false;
  position = static_cast<uint32_t>(r);
  return true;
}

bool PosixDos::close(uint16_t handle) {
  const int fd = descriptor(handle);
  if (fd < 0) return false;
  fds_[handle - kFirstHandle] = -1;
  return ::close(fd) == 0;
}

bool PosixDos::remove(const char* name) {
  const std::string path = resolve_name(name);
  return ::unlink(path.c_str()) == 0;
}

bool PosixDos::rename(const char* from, const char* to) {
  const std::string source = resolve_name(from);
  struct stat sb;
  if (::lstat(source.c_str(), &sb) != 0) return false;
  // DOS refuses to rename onto an existing name.
  const std::string target = resolve_name(to);
  if (::lstat(target.c_str(), &sb) == 0) return false;
  return ::rename(source.c_str(), target.c_str()) == 0;
}

bool PosixDos::read_at(uint16_t handle, uint32_t position, void* buffer, uint16_t count,
                       uint16_t& got) {
  got = 0;
  const int fd = descriptor(handle);
  if (fd < 0) return false;
  auto* p = static_cast<uint8_t*>(buffer);
  while (got < count) {
    const ssize_t n = ::pread(fd, p + got, count - got, static_cast<off_t>(position) + got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    got = static_cast<uint16_t>(got + n);
  }
  return true;
}

bool PosixDos::read_large_at(uint16_t handle, uint64_t position, void* buffer, size_t count, size_t& got) {
  got = 0;
  const int fd = descriptor(handle);
  if (fd < 0) return false;
  auto* p = static_cast<uint8_t*>(buffer);
  while (got < count) {
    const ssize_t n = ::pread(fd, p + got, count - got, static_cast<off_t>(position + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return true;
}

bool PosixDos::write_large(uint16_t handle, const void* buffer, size_t count, size_t& written) {
  written = 0;
  const int fd = descriptor(handle);
  if (fd < 0) return false;
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (written < count) {
    const ssize_t n = ::write(fd, p + written, count - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == ENOSPC;  // a full disk shows as a short write
    }
    if (n == 0) break;
    written += static_cast<size_t>(n);
  }
  return true;
}

bool PosixDos::same_file(const char* a, const char* b) {
  const std::string pa = resolve_name(a);
  const std::string pb = resolve_name(b);
  struct stat sa, sb;
  const bool ea = ::stat(pa.c_str(), &sa) == 0;
  const bool eb = ::stat(pb.c_str(), &sb) == 0;
  if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (ea != eb) return false;
  // Neither exists yet: the same directory and the same name ignoring case.
  std::string da, ba, db, bb;
  split_name(a, da, ba);
  split_name(b, db, bb);
  if (!equal_ignoring_case(ba, bb)) return false;
  char* ra = ::realpath(da.empty() ? "." : da.c_str(), nullptr);
  char* rb = ::realpath(db.empty() ? "." : db.c_str(), nullptr);
  const bool same = (ra && rb && std::strcmp(ra, rb) == 0) || (!ra && !rb && da == db);
  std::free(ra);
  std::free(rb);
  return same;
}

uint16_t PosixDos::largest_free() const {
  uint32_t cursor = kArenaBase;
  uint32_t best = 0;
  for (const block& b : blocks_) {
    best = std::max<uint32_t>(best, b.segment - cursor);
    cursor = static_cast<uint32_t>(b.segment) + b.paragraphs;
  }
  best = std::max<uint32_t>(best, kArenaBase + free_paragraphs_ - cursor);
  return static_cast<uint16_t>(best);
}

bool PosixDos::allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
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

bool PosixDos::release(uint16_t segment) {
  for (size_t i = 0; i < blocks_.size(); ++i)
    if (blocks_[i].segment == segment) {
      blocks_.erase(blocks_.begin() + static_cast<long>(i));
      return true;
    }
  return false;
}

uint8_t* PosixDos::address(uint16_t segment) {
  if (arena_.empty()) arena_.assign(static_cast<size_t>(free_paragraphs_) * 16, 0);
  if (segment < kArenaBase) return arena_.data();
  return arena_.data() + static_cast<size_t>(segment - kArenaBase) * 16;
}

void PosixDos::console_write(const char* text, size_t length) {
  std::fwrite(text, 1, length, stdout);
  std::fflush(stdout);
}

void PosixDos::keyboard_flush() {
  if (::isatty(STDIN_FILENO)) ::tcflush(STDIN_FILENO, TCIFLUSH);
}

void PosixDos::read_key_no_echo() {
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

int PosixDos::run_command(const char* command) {
  // The words of the command, without a shell: the program is looked up on
  // PATH, and a program that is not there fails quietly.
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
  std::string program;
  if (words[0].find('/') != std::string::npos) {
    program = words[0];
  } else {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
      const size_t colon = dirs.find(':', start);
      std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      if (dir.empty()) dir = ".";
      const std::string candidate = dir + "/" + words[0];
      if (::access(candidate.c_str(), X_OK) == 0) {
        program = candidate;
        break;
      }
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  if (program.empty() || ::access(program.c_str(), X_OK) != 0) return -1;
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
      error = std::string("SORTRUN_FREE_PARAGRAPHS=") + text +
              " is not a decimal number of 16-byte paragraphs";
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
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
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
