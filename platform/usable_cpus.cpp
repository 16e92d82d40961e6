// The CPUs a process may use: affinity mask, then the CPU quotas of its
// cgroups (v2 and v1) on the path from its cgroup up to the root.
#include "platform/usable_cpus.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace dos {
namespace {

// A mask buffer smaller than the kernel's own mask makes sched_getaffinity fail, so the size
// starts at 1024 CPUs, or more if more are configured, and doubles up to 2^20 before the count of
// online CPUs is used instead.
unsigned affinity_cpus() {
  const long configured = ::sysconf(_SC_NPROCESSORS_CONF);
  const int most = configured > 0 ? static_cast<int>(configured) : 1;
  for (int size = most < 1024 ? 1024 : most; size <= (1 << 20); size *= 2) {
    cpu_set_t* set = CPU_ALLOC(static_cast<size_t>(size));
    if (!set) break;
    const size_t bytes = CPU_ALLOC_SIZE(static_cast<size_t>(size));
    const int got = ::sched_getaffinity(0, bytes, set);
    const int count = got == 0 ? CPU_COUNT_S(bytes, set) : -1;
    CPU_FREE(set);
    if (count > 0) return static_cast<unsigned>(count);
    if (got == 0) break;  // an empty mask: not to be believed
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

// Reads at most `most` bytes of a small file (the kernel's files tell
// their size as 0 or 4096, so it is read to its end).
bool read_small_file(const std::string& path, std::string& text, size_t most = 4096) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  text.clear();
  char buffer[4096];
  size_t n;
  while (text.size() < most && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  if (text.size() > most) text.resize(most);
  return true;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (;;) {
    const size_t end = text.find(separator, at);
    parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) return parts;
    at = end + 1;
  }
}

bool has_item(const std::string& list, const std::string& item) {
  for (const std::string& part : split(list, ','))
    if (part == item) return true;
  return false;
}

// A path of mountinfo, whose blanks and backslashes are written as
// octal escapes ("\040").
std::string unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    const auto octal = [&](size_t at) { return field[at] >= '0' && field[at] <= '7'; };
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] <= '3' && octal(i + 1) && octal(i + 2) &&
        octal(i + 3)) {
      const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      out += static_cast<char>(value);
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// One cgroup hierarchy the process is in: where its folder for the
// process's cgroup lies. mount is the host folder of the mount, mount_root
// the cgroup that the mount shows at its top, path the process's cgroup.
struct hierarchy {
  bool found = false;
  std::string mount;
  std::string mount_root = "/";
  std::string path;
};

// The process's cgroup paths from /proc/self/cgroup: v2 ("0::PATH") and
// v1 with the cpu controller ("N:cpu,cpuacct:PATH").
void cgroup_paths(const std::string& text, hierarchy& v2, hierarchy& v1) {
  for (const std::string& line : split(text, '\n')) {
    const size_t first = line.find(':');
    if (first == std::string::npos) continue;
    const size_t second = line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string id = line.substr(0, first);
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (path.empty() || path[0] != '/') continue;
    if (id == "0" && controllers.empty()) {
      v2.found = true;
      v2.path = path;
    } else if (has_item(controllers, "cpu")) {
      v1.found = true;
      v1.path = path;
    }
  }
}

// The mounts of both hierarchies from /proc/self/mountinfo: "ID PARENT
// MAJ:MIN ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - FSTYPE SOURCE SUPER".
// True when the file could be read.
bool cgroup_mounts(const std::string& root, hierarchy& v2, hierarchy& v1) {
  std::string text;
  if (!read_small_file(root + "/proc/self/mountinfo", text, 1 << 20)) return false;
  bool v2_mounted = false, v1_mounted = false;
  for (const std::string& line : split(text, '\n')) {
    std::vector<std::string> fields;
    for (const std::string& f : split(line, ' '))
      if (!f.empty()) fields.push_back(f);
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (fields.size() < 5 || dash + 1 >= fields.size()) continue;
    const std::string& type = fields[dash + 1];
    const std::string super = dash + 3 < fields.size() ? fields[dash + 3] : std::string();
    hierarchy* h = nullptr;
    if (type == "cgroup2" && !v2_mounted) {
      h = &v2;
      v2_mounted = true;
    } else if (type == "cgroup" && !v1_mounted && has_item(super, "cpu")) {
      h = &v1;
      v1_mounted = true;
    }
    if (!h) continue;
    h->mount_root = unescape(fields[3]);
    h->mount = root + unescape(fields[4]);
  }
  return true;
}

// The host folder of a cgroup in its hierarchy, or "" when the mount
// does not show it.
std::string folder_of(const hierarchy& h, const std::string& cgroup) {
  if (h.mount_root == "/") return h.mount + (cgroup == "/" ? "" : cgroup);
  if (cgroup == h.mount_root) return h.mount;
  if (cgroup.compare(0, h.mount_root.size(), h.mount_root) == 0 && cgroup.size() > h.mount_root.size() &&
      cgroup[h.mount_root.size()] == '/')
    return h.mount + cgroup.substr(h.mount_root.size());
  return {};
}

// The tightest quota (in CPUs, 0 for none) on the path from the process's
// cgroup up to the top of what the mount shows. quota_of reads the quota
// files of one folder.
template <typename QuotaOf>
unsigned tightest_quota(const hierarchy& h, QuotaOf quota_of) {
  if (!h.found || h.mount.empty()) return 0;
  unsigned tightest = 0;
  std::string cgroup = h.path;
  for (;;) {
    const std::string folder = folder_of(h, cgroup);
    if (folder.empty()) break;  // above what the mount shows
    const unsigned limit = quota_of(folder);
    if (limit != 0 && (tightest == 0 || limit < tightest)) tightest = limit;
    if (cgroup == "/" || cgroup == h.mount_root) break;
    const size_t slash = cgroup.rfind('/');
    cgroup = slash == 0 ? "/" : cgroup.substr(0, slash);
  }
  return tightest;
}

unsigned v2_quota(const std::string& folder) {
  std::string text;
  return read_small_file(folder + "/cpu.max", text) ? cpus_of_cpu_max(text) : 0;
}

unsigned v1_quota(const std::string& folder) {
  std::string quota, period;
  if (!read_small_file(folder + "/cpu.cfs_quota_us", quota) ||
      !read_small_file(folder + "/cpu.cfs_period_us", period))
    return 0;
  return cpus_of_cfs_quota(quota, period);
}

// A decimal number and the rest of its text.
bool number(const char*& p, long long& value) {
  char* end = nullptr;
  value = std::strtoll(p, &end, 10);
  if (end == p) return false;
  p = end;
  return true;
}

unsigned cpus_of(unsigned long long quota, unsigned long long period) {
  if (period == 0 || quota == 0) return 0;
  const unsigned long long cpus = quota / period + (quota % period != 0 ? 1 : 0);
  return cpus > 65535 ? 65535 : static_cast<unsigned>(cpus);
}

}  // namespace

unsigned cpus_of_cpu_max(const std::string& text) {
  const char* p = text.c_str();
  long long quota = 0, period = 0;
  if (!number(p, quota) || *p != ' ' || quota <= 0) return 0;  // "max", or no number
  if (!number(p, period) || period <= 0) return 0;
  return cpus_of(static_cast<unsigned long long>(quota), static_cast<unsigned long long>(period));
}

unsigned cpus_of_cfs_quota(const std::string& quota_text, const std::string& period_text) {
  const char* q = quota_text.c_str();
  const char* p = period_text.c_str();
  long long quota = 0, period = 0;
  if (!number(q, quota) || quota <= 0) return 0;  // -1: no quota
  if (!number(p, period) || period <= 0) return 0;
  return cpus_of(static_cast<unsigned long long>(quota), static_cast<unsigned long long>(period));
}

unsigned usable_cpus_under(const std::string& root) {
  unsigned cpus = affinity_cpus();
  std::string text;
  if (!read_small_file(root + "/proc/self/cgroup", text, 1 << 16)) return cpus;
  hierarchy v2, v1;
  cgroup_paths(text, v2, v1);
  if (!cgroup_mounts(root, v2, v1)) v2.mount = root + "/sys/fs/cgroup";
  for (const unsigned limit : {tightest_quota(v2, v2_quota), tightest_quota(v1, v1_quota)})
    if (limit != 0 && limit < cpus) cpus = limit;
  return cpus < 1 ? 1 : cpus;
}

unsigned usable_cpus() { return usable_cpus_under(""); }

}  // namespace dos
