// ALTS (name): loads the collating sequence of key type ALT.
//
// The collating file is read while the statements are parsed: 265 bytes,
// the first ACh, then 8 bytes, then the 256 weights. The name (a word or a
// quoted token, at most 63 characters so that it fits file_name with its
// zero) is copied into file_name; the file is opened read-only, read in one
// request of 265 bytes and closed again whatever the read gave (a failing
// close is not reported). The tables are filled only from a complete file.
#include <cstring>

#include "engine/statements/handlers.h"

namespace engine {
namespace {

constexpr uint16_t kCollatingFileSize = 265;
constexpr uint8_t kCollatingSignature = 0xAC;

}  // namespace

bool alts_statement(engine_state& st) {
  set_mark(st, kStmtAlts);
  token tok;
  if (!expect_open(st) || !next_token(st, tok) || tok.length >= sizeof st.file_name)
    return fail(st, status::operand(kStmtAlts));
  std::memcpy(st.file_name, token_chars(st, tok), tok.length);
  st.file_name[tok.length] = '\0';

  uint16_t handle = 0;
  if (!st.dos->open(st.file_name, dos::OpenMode::read_only, handle))
    return fail(st, status::operand(kStmtAlts));
  uint8_t bytes[kCollatingFileSize] = {};
  uint16_t got = 0;
  const bool read = st.dos->read(handle, bytes, kCollatingFileSize, got);
  st.dos->close(handle);
  if (!read || got != kCollatingFileSize || bytes[0] != kCollatingSignature)
    return fail(st, status::operand(kStmtAlts));
  std::memcpy(st.collating_header, bytes, sizeof st.collating_header);
  std::memcpy(st.collating_table, bytes + sizeof st.collating_header, sizeof st.collating_table);
  return true;
}

}  // namespace engine
