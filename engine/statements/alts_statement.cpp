// ALTS (name): loads the collating sequence of key type ALT.
//
// The collating file is loaded as soon as the statement is read, so it has
// to exist at that point: 265 bytes, ACh first, then 8 bytes we keep but do not use,
// then one weight for each of the 256 byte values. The name (a word or a
// quoted token) must not be longer than the run takes (63 characters
// unless the run takes longer names). The file is read in
// one request and closed whatever the read gave; a failing close is not
// reported. The weights are taken only from a complete file.
#include <cstring>

#include "engine/core/file_name.h"
#include "engine/core/status_codes.h"
#include "engine/statements/handlers.h"
#include "platform/file_handle.h"

namespace engine {
namespace {

constexpr uint16_t kCollatingFileSize = 265;
constexpr uint8_t kCollatingSignature = 0xAC;

}  // namespace

bool alts_statement(statement_parse& parse) {
  parse.settings.marks.set(kStmtAlts);
  token tok;
  file_name name;
  if (!parse.scan.expect_open() || !parse.scan.next(tok) || tok.length > longest_name(parse.options) ||
      !name.assign(parse.scan.chars(tok), tok.length))
    return parse.fail(status::operand(kStmtAlts));

  dos::file_handle file;
  if (!file.open(parse.dos, name.data(), dos::open_mode::read_only))
    return fail_on_file(parse.status, status::operand(kStmtAlts), name.data(), parse.dos.last_error());
  uint8_t bytes[kCollatingFileSize] = {};
  uint16_t got = 0;
  const bool read = parse.dos.read(file.get(), bytes, kCollatingFileSize, got);
  const int error = read ? 0 : parse.dos.last_error();
  file.close();
  if (!read || got != kCollatingFileSize || bytes[0] != kCollatingSignature)
    return fail_on_file(parse.status, status::operand(kStmtAlts), name.data(), error);
  collating_sequence& c = parse.settings.collating;
  std::memcpy(c.header, bytes, sizeof c.header);
  std::memcpy(c.weights, bytes + sizeof c.header, sizeof c.weights);
  return true;
}

}  // namespace engine
