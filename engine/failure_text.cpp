/*
 * Turns a status code and the facts kept of a failure into up to three sentences: the status, the
 * cause and the conflict of two statements. The code alone decides the status words and the
 * conflict; the cause is chosen by the facts, and the code only singles out standard input among
 * the open failures. The small helpers above the cause builder word sizes and folders for it. No
 * state is kept between calls, but the standard input folder is read from the environment at the
 * time of the call.
 */
#include "engine/failure_text.h"

#include <cstdlib>

#include "engine/core/limits.h"
#include "engine/core/status_codes.h"
#include "engine/explain.h"
#include "platform/dos.h"

namespace engine {
namespace {

// 10000 + 100a + b with statement numbers a < b (a from 2 on).
bool conflict_pair(uint16_t code, uint16_t& a, uint16_t& b) {
  const uint16_t last = highest_mark();
  // The range test comes first because the subtraction below is unsigned: a code under the base
  // would wrap around.
  if (code < status::conflict(2, 3) || code > status::conflict(last - 1, last)) return false;
  a = static_cast<uint16_t>((code - status::kOperandBase) / 100);
  b = static_cast<uint16_t>((code - status::kOperandBase) % 100);
  // Codes inside the range can still be no pair: 10203 gives 2 and 3, but 10302 gives 3 and 2 and
  // is refused. The bound on b is tested before the names are looked up, so statement_name gets
  // only numbers up to the highest mark; its empty string rules out the spare numbers.
  return a >= 2 && b > a && b <= last && *statement_name(a) && *statement_name(b);
}

// A byte count as SORTRUN_MEMORY would give it (50M, 1G, 745K, 1000).
std::string memory_setting_text(uint64_t bytes) {
  const char* units = "GMK";
  // The largest unit that divides evenly wins: 1536 MB is no whole number of G, so it reads 1536M.
  // Zero divides by every unit and is kept out, so that it prints as a plain 0.
  for (int shift = 30, u = 0; shift > 0; shift -= 10, ++u)
    if (bytes != 0 && bytes % (uint64_t{1} << shift) == 0) return std::to_string(bytes >> shift) + units[u];
  return std::to_string(bytes);
}

// Bytes in megabytes, rounded up.
std::string megabytes(uint64_t bytes) {
  return std::to_string((bytes + (uint64_t{1} << 20) - 1) >> 20) + " MB";
}

// Where standard input is kept while a run reads it.
std::string standard_input_folder() {
  const char* dir = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as not set.
  return dir && *dir ? dir : "/tmp";
}

// Only the cause "file" gets its folder added here; the other causes that name a folder add it
// themselves, so it is not said twice.
std::string cause_of(uint16_t code, const failure_facts& facts) {
  // A work file's or a temporary's folder: the name alone does not say
  // which disk is full or which folder is closed.
  const std::string file = facts.folder[0] != '\0' && facts.cause == failure_cause::file
                               ? std::string(facts.file) + " in " + facts.folder
                               : std::string(facts.file);
  const std::string folder = facts.folder;
  // The number 0 means the system gave no reason, and the texts below then leave out the colon or
  // the brackets.
  const std::string reason = facts.system_error != 0 ? dos::error_text(facts.system_error) : "";
  const std::string colon_reason = reason.empty() ? std::string() : ": " + reason;
  switch (facts.cause) {
    case failure_cause::file:
      if (code == status::kOpenInput && file == "-")
        return "standard input could not be kept in " + standard_input_folder() + " (TMPDIR)" + colon_reason;
      if (facts.system_error != 0) return file + ": " + reason;
      return "in the file " + file;
    case failure_cause::taken_name:
      return file + (folder.empty() ? std::string() : " in " + folder) +
             " is a link, a folder, a pipe or another user's file, not a file of this run; it is left alone";
    case failure_cause::not_writable:
      return file + ": the output file exists and may not be written" +
             (reason.empty() ? std::string() : " (" + reason + ")");
    case failure_cause::temporary_output:
      return "cannot create the temporary output in " + folder + colon_reason;
    case failure_cause::merge_temporary: return "a temporary file of the merge in " + folder + colon_reason;
    case failure_cause::unread_input:
      return file + ": the output would replace this input, whose last " + std::to_string(facts.bytes) +
             (facts.bytes == 1 ? " byte was" : " bytes were") + " not read as records; it is left as it was";
    case failure_cause::record_too_long:
      // The facts carry the size that was too small. Below a whole part the text also names the
      // larger limit, since the same record might fit there.
      if (facts.bytes < kMaxPartBytes)  // a smaller chunk, at the end of the sort area
        return file + ": a record is longer than the " + std::to_string(facts.bytes) +
               " bytes of the part of the sort area it had to fit into (for text: no line end within "
               "them); a whole part holds records of up to " +
               std::to_string(kMaxPartBytes) + " bytes";
      return file + ": a record is longer than the " + std::to_string(facts.bytes) +
             " bytes that one record may hold (for text: no line end within them)";
    case failure_cause::work_set: return "no work-file set can be claimed in " + folder + colon_reason;
    case failure_cause::name_too_long:
      return file + ": name longer than " + std::to_string(facts.longest_name) + " characters";
    case failure_cause::not_rewritable:
      return "standard output cannot take this output: its header receives the record count at the end (CR, "
             "DBI, DB3, OUTF); name an output file";
    case failure_cause::memory: {
      // The sum is rounded up once, not part by part: a limit of 51712K and an allowance of 1536K
      // give 52 MB in all, while the allowance alone reads 2 MB.
      std::string text = "the run needed up to " + megabytes(facts.memory_limit + facts.memory_allowance) +
                         ": SORTRUN_MEMORY=" + memory_setting_text(facts.memory_limit) +
                         " and an allowance of " + megabytes(facts.memory_allowance) + " for " +
                         std::to_string(facts.threads) + (facts.threads == 1 ? " thread" : " threads") +
                         "; the system refused memory";
      if (facts.memory_held != 0)
        text += " when the run held " + megabytes(facts.memory_held) + " of SORTRUN_MEMORY";
      return text + " (a smaller SORTRUN_MEMORY or fewer threads need less)";
    }
    // These causes add no words; the empty result tells the caller so.
    case failure_cause::text:
    case failure_cause::none: break;
  }
  return "";
}

}  // namespace

failure_description describe_failure(uint16_t code, const failure_facts& facts) {
  failure_description words;
  words.status = "status " + std::to_string(code) + ": " + status::meaning(code);
  words.cause = cause_of(code, facts);
  uint16_t a = 0;
  uint16_t b = 0;
  // The numbers a and b may be written even when the answer is false, so they are used only behind
  // this test.
  if (conflict_pair(code, a, b))
    words.conflict =
        std::string(statement_name(a)) + " and " + statement_name(b) + " cannot be given together";
  return words;
}

}  // namespace engine
