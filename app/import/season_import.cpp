/*
 * Runs a season's import in three passes: read_source turns the source into labelled sheets, the
 * checking loop turns each accepted sheet into starts kept under its competition number, and only
 * then are files written. The passes must stay in this order, because a refused sheet, or an
 * existing file without force, has to end the import while no file has been touched. The label
 * made while reading travels with the starts, so that refusals and closing messages name the same
 * place. The helpers only hand back their reasons; import_season prints them, through one lambda
 * that escapes control characters.
 */
#include "app/import/season_import.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "app/import/competition_writer.h"
#include "app/import/readers.h"
#include "app/import/sheet_check.h"
#include "app/season.h"

namespace evaluation::import {

namespace {

// The constant is written evaluation::female because plain female would name this function itself
// here.
bool female(int competition) { return gender_of(competition) == evaluation::female; }

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool ends_with_csv(const std::string& name) {
  return name.size() > 4 && lower(name.substr(name.size() - 4)) == ".csv";
}

// A sheet and how messages name it.
struct source_sheet {
  std::string label;  // sheet "3" of the workbook, or the CSV file
  sheet cells;
};

// Needs a path that ends_with_csv accepts: the last four bytes of the file name are cut off
// without a look, so "WKN3.csv" gives the sheet name "WKN3", from which import_season later finds
// the competition.
bool read_csv_file(const std::string& path, std::vector<source_sheet>& out, std::string& error) {
  std::string bytes;
  source_sheet s;
  s.label = path;
  const std::string stem = std::filesystem::path(path).filename().string();
  if (!read_regular_file(path, bytes, error) ||
      !read_csv(bytes, stem.substr(0, stem.size() - 4), s.cells, error)) {
    error = path + ": " + error;
    return false;
  }
  out.push_back(std::move(s));
  return true;
}

// The sheets of the source; false with a message naming the file.
bool read_source(const std::string& source, std::vector<source_sheet>& out, std::string& error) {
  std::error_code ec;
  // A source that cannot be looked at counts as no folder here and is left to the file readers
  // below.
  if (std::filesystem::is_directory(source, ec)) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(source, ec)) {
      const std::string name = entry.path().filename().string();
      // The prefix is asked for besides the number, so "3.csv" is passed over in a folder although
      // it is taken when it is the source itself; "WKN3.csv" and "wkn3.CSV" both pass.
      if (ends_with_csv(name) && lower(name).compare(0, 3, "wkn") == 0 &&
          competition_of_name(name.substr(0, name.size() - 4)) != 0)
        names.push_back(entry.path().string());
    }
    if (ec) {
      error = source + ": " + ec.message();
      return false;
    }
    if (names.empty()) {
      error = source + ": the folder holds no file WKN<n>.csv";
      return false;
    }
    // A folder is listed in no set order. Sorting the paths keeps the order of the messages, and
    // which of two files for one competition is refused, the same from run to run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
      if (!read_csv_file(name, out, error)) return false;
    return true;
  }
  if (ends_with_csv(source)) return read_csv_file(source, out, error);
  workbook book;
  if (!read_workbook(source, book, error)) {
    error = source + ": " + error;
    return false;
  }
  if (book.sheets.empty()) {
    error = source + ": the workbook holds no sheet";
    return false;
  }
  // Braces are evaluated left to right, so the label has read the name before the sheet is moved
  // away.
  for (sheet& s : book.sheets)
    out.push_back(source_sheet{source + ", sheet \"" + s.name + "\"", std::move(s)});
  return true;
}

std::string evaluated_list() {
  std::string list;
  for (const competition& c : kCompetitions) list += (list.empty() ? "" : ", ") + std::to_string(c.number);
  return list;
}

// A message as it may go to a terminal: the control characters that a
// cell, a sheet name or a file name brings along are shown as escapes, so
// that none of them moves the cursor or changes the terminal.
std::string printable(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // Taken as unsigned so that the bytes of UTF-8 characters, 0x80 and above, cannot turn
    // negative and compare as below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

bool import_season(dos::services& services, const import_request& request, std::FILE* diagnostics) {
  const auto say = [&](const std::string& text) {
    std::fprintf(diagnostics, "evaluate: %s\n", printable(text).c_str());
  };
  std::vector<source_sheet> sheets;
  std::string error;
  if (!read_source(request.source, sheets, error)) {
    say(error);
    say("nothing imported");
    return false;
  }

  // Every sheet is checked before anything is written.
  std::map<int, std::pair<std::string, std::vector<start_entry>>> competitions;
  size_t refused = 0;
  for (source_sheet& s : sheets) {
    const int n = competition_of_name(s.cells.name);
    std::string refusal;
    // The first reason that applies wins, and the cells are checked only when the name gives a
    // competition that is evaluated and still free.
    if (n == 0) refusal = "its name is no competition (name a sheet by its number: 3, WKN3 or Wettkampf 3)";
    else if (!is_evaluated(n))
      refusal = "competition " + std::to_string(n) + " is not evaluated (only " + evaluated_list() + " are)";
    else if (competitions.count(n))
      refusal = "competition " + std::to_string(n) + " is in " + competitions[n].first + " already";
    checked_sheet checked;
    if (refusal.empty()) {
      checked = check_sheet(s.cells);
      refusal = checked.refusal;
    }
    if (!refusal.empty()) {
      say(s.label + ": refused: " + refusal);
      ++refused;
      continue;
    }
    // check_sheet lists at most kListedProblems cells but counts them all: of 25 refused cells 20
    // are listed, and the line after them speaks of 5 more.
    if (checked.problem_count != 0) {
      for (const std::string& problem : checked.problems) say(s.label + ", " + problem);
      if (checked.problem_count > checked.problems.size())
        say(s.label + ": " + std::to_string(checked.problem_count - checked.problems.size()) +
            " more cells refused");
      say(s.label + ": refused: " + std::to_string(checked.problem_count) +
          (checked.problem_count == 1 ? " cell" : " cells") + " cannot be taken");
      ++refused;
      continue;
    }
    // Only a sheet without a problem gets here, so a refused one does not occupy its number, and a
    // second sheet of that number is still checked for itself. The map's order also makes the
    // files below go out by ascending number.
    competitions[n] = {s.label, std::move(checked.starts)};
  }
  if (refused != 0) {
    say("nothing imported: " + std::to_string(refused) + (refused == 1 ? " sheet" : " sheets") + " refused");
    return false;
  }

  if (!request.force) {
    bool taken = false;
    // Goes through all competitions before giving up, so that one run names every file that is in
    // the way.
    for (const auto& [n, entry] : competitions) {
      dos::file_identity identity;
      services.identify(competition_file(n).c_str(), identity);
      if (!identity.exists) continue;
      say(competition_file(n) + " is there already (--force replaces it)");
      taken = true;
    }
    if (taken) {
      say("nothing imported");
      return false;
    }
  }

  bool all = true;
  for (const auto& [n, entry] : competitions) {
    const std::string name = competition_file(n);
    // A file that fails does not end the loop: the others are still tried, and the flag makes the
    // result false.
    if (!write_competition_file(services, n, female(n), entry.second, error)) {
      say(name + ": cannot be written: " + error + " (the file is as it was)");
      all = false;
      continue;
    }
    say(name + ": " + std::to_string(entry.second.size()) +
        (entry.second.size() == 1 ? " start" : " starts") + " from " + entry.first);
  }
  std::string left;
  for (const competition& c : kCompetitions)
    if (!competitions.count(c.number)) left += (left.empty() ? "" : ", ") + competition_file(c.number);
  if (!left.empty()) say("no sheet for " + left + ": left as they are");
  return all;
}

}  // namespace evaluation::import
