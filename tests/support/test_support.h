// Helpers for the tests: a scratch directory that becomes the current
// directory for one test, small file helpers, and a sort run on chosen DOS
// services.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos.h"

namespace testing_support {

// Makes a fresh directory the current directory for the test and removes
// it afterwards.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string dir_;
  std::string previous_;
};

void write_file(const std::string& name, const std::string& bytes);
std::string read_file(const std::string& name);
bool file_exists(const std::string& name);

struct run_result {
  int16_t count = 0;
  int16_t status = 0;
  uint32_t full_count = 0;
};

// One run_sort on the given services (when null, fresh posix_services with
// the arena of SORTRUN_FREE_PARAGRAPHS, as the programs make them).
run_result sort_run(const std::string& input, const std::string& output, const std::string& control,
                    dos::services* services = nullptr);

// True for the name that an output's temporary has beside it while it
// is written or committed (its private folder ".sortrun-<random>.d", or
// a temporary of earlier versions), or of a name from temporary_name.
bool is_temporary_name(const std::string& name);
// The size of a file without a name (an unnamed temporary) in folder that
// the process pid has open; -1 when it has none.
long long unnamed_file_size(int pid, const std::string& folder = ".");
// The names with each temporary file's name shown as "<output> (temporary)".
std::vector<std::string> readable_names(const std::vector<std::string>& names);
// The names of the temporary files and work files in a folder.
std::vector<std::string> temporaries_left(const std::string& dir = ".");
std::vector<std::string> work_files_left(const std::string& dir = ".");

// The bytes as a hex string "00 00 20 84", for readable expectations.
std::string hex(const uint8_t* bytes, size_t n);

// Runs a shell command line and returns its standard output; exit code in
// *exit_code when given.
std::string run_command(const std::string& command_line, int* exit_code = nullptr);

// A program started in the background with posix_spawn: its standard
// input is a pipe that stays open until close_input() (so a program that
// waits for a key waits), standard output and error go to files.
class child_process {
 public:
  // args[0] is the program's path; env holds extra NAME=VALUE settings.
  child_process(const std::vector<std::string>& args, const std::vector<std::string>& env,
                const std::string& stdout_file, const std::string& stderr_file);
  ~child_process();
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;

  bool started() const { return pid_ > 0; }
  int pid() const { return pid_; }
  void signal(int sig) const;
  void close_input();
  // Waits for the end; the exit code, or 128 + the signal that ended it.
  int wait();
  // Waits until the process stops (true) or ends (false; wait() then
  // gives its exit code).
  bool wait_stopped();

 private:
  int pid_ = -1;
  int input_ = -1;
  bool waited_ = false;
  int code_ = -1;
};

// Whether the process is stopped (as by SIGSTOP).
bool stopped(int pid);

// Polls until condition() holds or the time is up; whether it held.
bool wait_until(const std::function<bool()>& condition, int milliseconds);

// Path of a built program (sortrun, evaluate, ...).
std::string program(const std::string& name);
// Path below the source tree.
std::string source_path(const std::string& relative);

// Scoped environment variable.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// The parts (texts, characters, integers) one after the other in one
// string. It only ever appends, so the optimiser sees no string inserted in
// front of another (where GCC 12 at -O3 reports a false overlap).
inline void append_part(std::string& out, std::string_view part) { out.append(part); }
inline void append_part(std::string& out, char part) { out.push_back(part); }
inline void append_part(std::string& out, std::integral auto part) { out.append(std::to_string(part)); }
template <typename... Parts>
std::string joined(const Parts&... parts) {
  std::string out;
  (append_part(out, parts), ...);
  return out;
}

}  // namespace testing_support
