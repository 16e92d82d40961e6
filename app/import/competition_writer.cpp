/*
 * Builds a whole competition file in memory and hands it to the file services in pieces. The bytes
 * are complete before a file is touched, so the write loop deals only with errors of the system.
 * The new file gets its name only at the commit, which each earlier failure returns without
 * reaching.
 */
#include "app/import/competition_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "app/competition_layout.h"
#include "app/season.h"

namespace evaluation::import {

namespace {

constexpr field_slot kName = slot_of("NAME"), kYear = slot_of("JAHRGANG"), kGender = slot_of("GESCHL"),
                     kClub = slot_of("VEREIN"), kNumber = slot_of("WKNR"), kPlace = slot_of("ORT"),
                     kPoints = slot_of("PUNKTE"), kRating = slot_of("WERTUNG");

update_date today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, hence the additions; without a local time the date
  // falls back to 1 January 1980.
  if (!localtime_r(&now, &local)) return {1980, 1, 1};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string reason(dos::services& services) {
  const int error = services.last_error();
  return error ? std::strerror(error) : "the write failed";
}

}  // namespace

std::string competition_file_bytes(int competition, bool female, const std::vector<start_entry>& starts) {
  std::string bytes = layout_header(static_cast<uint32_t>(starts.size()), today(), kDriverCodePage850);
  bytes.reserve(bytes.size() + starts.size() * kLayoutRecordLength + 1);
  for (const start_entry& s : starts) {
    layout_record r;
    r.text(kName, s.name);
    r.number(kYear, s.year);
    r.text(kGender, female ? "W" : "M");
    r.text(kClub, s.club);
    r.number(kNumber, competition);
    r.text(kPlace, s.place);
    r.number(kPoints, s.points);
    r.text(kRating, s.rating);
    bytes.append(r.bytes(), kLayoutRecordLength);
  }
  // Written even when there are no starts: such a file is the header and this byte.
  bytes += static_cast<char>(kEndOfFile);
  return bytes;
}

bool write_competition_file(dos::services& services, int competition, bool female,
                            const std::vector<start_entry>& starts, std::string& error) {
  const std::string name = competition_file(competition);
  const std::string bytes = competition_file_bytes(competition, female, starts);
  uint16_t handle = 0;
  if (!services.create_temporary(name.c_str(), handle)) {
    error = services.last_error() == ESPIPE ? "it is not a regular file" : reason(services);
    return false;
  }
  for (size_t at = 0; at < bytes.size();) {
    // The count is a 16-bit number, so the bytes go out in pieces of at most 32768: 70000 bytes
    // make 32768, 32768 and 4464.
    const auto count = static_cast<uint16_t>(std::min<size_t>(bytes.size() - at, 0x8000));
    uint16_t written = 0;
    if (!services.write(handle, bytes.data() + at, count, written) || written != count) {
      // A short count without a system error is taken for a full disk. The text is fetched before
      // close, so that close cannot change the error it names.
      error = written != count && services.last_error() == 0 ? "the disk is full" : reason(services);
      services.close(handle);  // drops the unfinished file
      return false;
    }
    at += count;
  }
  bool closed = false;
  if (!services.commit_temporary(handle, closed)) {
    error = reason(services);
    return false;
  }
  return true;
}

}  // namespace evaluation::import
