/*
 * Turns environment variables into run options, with a default for what is unset. Each setting
 * function first stores its default in the caller's variable and overwrites it only once the whole
 * text has been accepted, so a refused text leaves the default there, with false and a message in
 * error. options_from_environment combines the memory and threads settings; the paragraphs setting
 * is read by a separate call.
 */
#include "engine/run_options_environment.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/dos.h"

namespace engine {

namespace {

constexpr uint64_t kMostThreads = 256;

// A positive decimal number with an optional suffix (K, M or G, either
// case) as a count of units; false for anything else or an overflow.
bool parse_size(const char* text, uint64_t& value) {
  value = 0;
  const char* p = text;
  if (*p < '0' || *p > '9') return false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Tested before the multiplication, so that value * 10 + 9 still fits in 64 bits.
    if (value > (UINT64_MAX - 9) / 10) return false;
    value = value * 10 + static_cast<uint64_t>(*p - '0');
  }
  int shift = 0;
  if (*p == 'K' || *p == 'k') shift = 10;
  else if (*p == 'M' || *p == 'm') shift = 20;
  else if (*p == 'G' || *p == 'g') shift = 30;
  if (shift != 0) ++p;
  // Refuses text behind the suffix, so "64KB" fails at the B, and a zero such as "0M".
  if (*p != '\0' || value == 0) return false;
  // The bits that the shift would push out must be zero: with G the largest count is 17179869183.
  if (value > (UINT64_MAX >> shift)) return false;
  value <<= shift;
  return true;
}

}  // namespace

uint64_t default_memory_bytes() {
  constexpr uint64_t kLeast = 64ull << 20;
  constexpr uint64_t kMost = 4ull << 30;
  const uint64_t physical = dos::physical_memory_bytes();
  if (physical == 0) return kLeast;
  // 8 GiB of physical memory gives 2 GiB; from 16 GiB up the result stays at 4 GiB.
  return std::clamp(physical / 4, kLeast, kMost);
}

bool free_paragraphs_setting(uint16_t& paragraphs, std::string& error) {
  paragraphs = dos::kDefaultFreeParagraphs;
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
    // Held just above the cap, v cannot overflow however many digits follow, while the loop still
    // checks every character.
    if (v > dos::kDefaultFreeParagraphs) v = dos::kDefaultFreeParagraphs + 1;
  }
  paragraphs = static_cast<uint16_t>(std::min<uint64_t>(v, dos::kDefaultFreeParagraphs));
  return true;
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
  threads = static_cast<uint16_t>(std::clamp<uint64_t>(dos::online_cores(), 1, kMostThreads));
  const char* text = std::getenv("SORTRUN_THREADS");
  if (!text) return true;
  uint64_t value = 0;
  bool digits = *text != '\0';
  for (const char* p = text; *p && digits; ++p) {
    // Stops growing once above 256, so a long number cannot wrap into the valid range: "2570"
    // stays at 257 and is refused.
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

bool options_from_environment(run_options& options, std::string& error) {
  options.merge = merge_schedule::total_order;
  options.open_file_room = open_file_room(dos::free_descriptors());
  // A refused memory setting ends the evaluation: threads is then not read and error keeps the
  // memory message.
  return memory_setting(options.memory_bytes, error) && threads_setting(options.threads, error);
}

}  // namespace engine
