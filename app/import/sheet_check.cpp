/*
 * Turns one sheet into the starts of a competition or into the reasons for refusing it.
 * check_sheet first finds from the header row which column holds which field, where a fault
 * refuses the sheet as a whole; then it goes through the other rows, where a fault refuses one
 * cell and the check goes on, so that one run can report many. Numbers pass through whole_number;
 * texts are trimmed, searched for control characters and converted to code page 850 before their
 * length is measured. A row joins the starts only when none of its cells was refused.
 */
#include "app/import/sheet_check.h"

#include <iconv.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "app/competition_layout.h"

namespace evaluation::import {

namespace {

// Indexes kColumns and the arrays in check_sheet, so the order here and the order of the entries
// there must stay the same; column_ids is the count.
enum column_id : size_t { name_col, year_col, club_col, place_col, points_col, rating_col, column_ids };

struct column_rule {
  const char* field;     // the file's field name
  const char* words[3];  // the headers that name it (lower case), nullptr-ended
  bool needed;
  bool number;
  long largest;  // for numbers
};

constexpr column_rule kColumns[column_ids] = {
    {"NAME", {"name", nullptr}, true, false, 0},
    {"JAHRGANG", {"jahrgang", "geburtsjahr", nullptr}, true, true, 9999},
    {"VEREIN", {"verein", nullptr}, true, false, 0},
    {"ORT", {"ort", nullptr}, false, false, 0},
    {"PUNKTE", {"punkte", nullptr}, true, true, 999},
    {"WERTUNG", {"wertung", nullptr}, false, false, 0},
};

// Asks the competition layout for the field's length, so that the check follows the file format
// and needs no second table of lengths.
size_t field_length(column_id id) { return slot_of(kColumns[id].field).length; }

std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string trimmed(const std::string& text) {
  const char* blanks = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Quoted for a message, cut after 40 bytes (at a character boundary).
std::string shown(const std::string& text) {
  // Built by appending only (GCC 12 at -O3 warns of a false overlap for a
  // quote put in front of a string).
  std::string quoted = "\"";
  if (text.size() <= 40) return quoted.append(text).append("\"");
  // Bytes of the form 10xxxxxx continue a UTF-8 character. If a character takes bytes 39 and 40,
  // the cut moves from 40 back to 39 and leaves the whole character out.
  size_t cut = 40;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return quoted.append(text, 0, cut).append("...\"");
}

bool has_control_character(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

// UTF-8 to code page 850; false when a character has no place there.
class to_code_page_850 {
 public:
  to_code_page_850() : cd_(iconv_open("CP850", "UTF-8")) {}
  ~to_code_page_850() {
    if (usable()) iconv_close(cd_);
  }
  // Not copyable, because two objects would close the same descriptor.
  to_code_page_850(const to_code_page_850&) = delete;
  to_code_page_850& operator=(const to_code_page_850&) = delete;
  bool usable() const { return cd_ != reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1)); }
  bool convert(const std::string& utf8, std::string& out) {
    if (!usable()) return false;
    // Puts the converter back into its first state, so that a text that failed halfway leaves
    // nothing behind for the next one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // Code page 850 takes one byte for a character and UTF-8 at least one, so the result fits in
    // the size of the input.
    out.assign(utf8.size() + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    char* to = out.data();
    size_t to_left = out.size();
    if (iconv(cd_, &in, &in_left, &to, &to_left) == static_cast<size_t>(-1)) return false;
    // to_left is the room not used: the difference is the length in code page 850, which
    // check_sheet compares with the field.
    out.resize(out.size() - to_left);
    return true;
  }

 private:
  iconv_t cd_;
};

// A whole number in [0, largest] from a cell; false with the reason.
bool whole_number(const cell& c, long largest, long& value, std::string& why) {
  const std::string text = trimmed(c.value);
  if (c.kind == cell_kind::number) {
    double number = 0;
    // from_chars does not depend on the locale, and the whole text must be used up, so "12 kg"
    // fails. It also reads "inf" and "nan", which the isfinite test refuses.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(number)) {
      why = shown(c.value) + " is not a number";
      return false;
    }
    // Compares values, not spellings: "1993", "1993.0" and "1.993E3" all pass, and 1993.5 does
    // not.
    if (number != std::floor(number)) {
      why = text + " is not a whole number";
      return false;
    }
    // Has to come before the cast below, which is undefined for a value that long cannot hold.
    if (number < 0 || number > static_cast<double>(largest)) {
      why = text + " is not from 0 to " + std::to_string(largest);
      return false;
    }
    value = static_cast<long>(number);
    return true;
  }
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    why = shown(c.value) + " is not a whole number";
    return false;
  }
  // Drops leading zeros but keeps the last digit: "007" becomes "7" and "000" becomes "0".
  const std::string digits = text.substr(std::min(text.find_first_not_of('0'), text.size() - 1));
  // Nine digits fit any long, so the length test keeps stol from throwing on a longer text.
  if (digits.size() > 9 || std::stol(digits) > largest) {
    why = text + " is not from 0 to " + std::to_string(largest);
    return false;
  }
  value = std::stol(digits);
  return true;
}

// A number cell read as a name or a club: its number as written.
std::string text_of(const cell& c) {
  if (c.kind != cell_kind::number) return c.value;
  double number = 0;
  const std::string text = trimmed(c.value);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Below 1e15 a double holds whole numbers exactly, so "1993.0" becomes "1993"; fractions and
  // larger numbers keep their stored text.
  if (ec == std::errc{} && end == text.data() + text.size() && number == std::floor(number) &&
      std::fabs(number) < 1e15)
    return std::to_string(static_cast<long long>(number));
  return text;
}

}  // namespace

int competition_of_name(const std::string& name) {
  std::string text = lower_ascii(trimmed(name));
  // Longer words come before the shorter ones they begin with: with "wk" first, "WKN3" would leave
  // "n3" and name nothing.
  for (const char* word : {"wettkampf", "wkn", "wk"}) {
    if (text.compare(0, std::strlen(word), word) == 0) {
      text.erase(0, std::strlen(word));
      // One mark after the word is dropped, then blanks: "WK. 3" goes from ". 3" to " 3" to "3".
      if (!text.empty() && (text[0] == '.' || text[0] == '-' || text[0] == '_')) text.erase(0, 1);
      text = trimmed(text);
      break;
    }
  }
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(text);
}

checked_sheet check_sheet(const sheet& s) {
  checked_sheet result;
  // Counts each refused cell but keeps the text of the first kListedProblems only, so a sheet full
  // of faults does not pile up messages.
  const auto refuse_cell = [&](const sheet_row& row, uint32_t column, const std::string& header,
                               const std::string& why) {
    if (result.problems.size() < kListedProblems)
      result.problems.push_back("row " + std::to_string(row.number) + ", column " + column_name(column) +
                                " (" + header + "): " + why);
    ++result.problem_count;
  };
  if (s.rows.empty()) {
    result.refusal =
        "the sheet is empty (it needs a header row with the columns Name, Jahrgang, Verein, Punkte)";
    return result;
  }
  const sheet_row& header = s.rows.front();
  // 0 stands for a column not found, which is free for this because columns count from 1.
  uint32_t columns[column_ids] = {};
  std::string headers[column_ids];
  for (const cell& c : header.cells) {
    const std::string word = lower_ascii(trimmed(c.value));
    for (size_t id = 0; id < column_ids; ++id) {
      bool named = lower_ascii(kColumns[id].field) == word;
      for (const char* const* w = kColumns[id].words; *w; ++w) named = named || word == *w;
      if (!named || c.kind != cell_kind::text) continue;
      if (columns[id] != 0) {
        result.refusal = "two columns for " + std::string(kColumns[id].field) + ": " +
                         column_name(columns[id]) + " (" + headers[id] + ") and " + column_name(c.column) +
                         " (" + trimmed(c.value) + ")";
        return result;
      }
      columns[id] = c.column;
      headers[id] = trimmed(c.value);
    }
  }
  for (size_t id = 0; id < column_ids; ++id)
    if (kColumns[id].needed && columns[id] == 0) {
      std::string words;
      for (const char* const* w = kColumns[id].words; *w; ++w) {
        std::string word = *w;
        // Raises the first letter for the message; this relies on the words in kColumns beginning
        // with a plain lower-case letter.
        word[0] = static_cast<char>(word[0] - 'a' + 'A');
        words += (words.empty() ? "" : " or ") + word;
      }
      result.refusal = "no column " + words + " (" + kColumns[id].field + ") in the header row " +
                       std::to_string(header.number);
      return result;
    }

  to_code_page_850 code_page;
  if (!code_page.usable()) {
    result.refusal = "code page 850 cannot be converted to here";
    return result;
  }
  for (size_t r = 1; r < s.rows.size(); ++r) {
    const sheet_row& row = s.rows[r];
    const cell* cells[column_ids] = {};
    bool empty = true;
    for (size_t id = 0; id < column_ids; ++id) {
      if (columns[id] == 0) continue;
      cells[id] = row.at(columns[id]);
      // A text of blanks only is treated like a missing cell, both for skipping empty rows and for
      // the tests of name and points.
      if (cells[id] && cells[id]->kind == cell_kind::text && trimmed(cells[id]->value).empty())
        cells[id] = nullptr;
      empty = empty && cells[id] == nullptr;
    }
    if (empty) continue;
    start_entry start;
    // The number columns have no text to fill; their null pointers are not followed, because the
    // number branch below ends with continue.
    std::string* texts[column_ids] = {&start.name,  nullptr, &start.club,
                                      &start.place, nullptr, &start.rating};
    // Compared again after the row's cells, to tell whether this row added a problem.
    const size_t before = result.problem_count;
    for (size_t id = 0; id < column_ids; ++id) {
      const column_rule& rule = kColumns[id];
      const cell* c = cells[id];
      if (columns[id] == 0) continue;
      // Besides name and points, an empty cell is allowed and the start keeps its default, such as
      // the year -1.
      if (!c) {
        if (id == name_col) refuse_cell(row, columns[id], headers[id], "no name");
        if (id == points_col) refuse_cell(row, columns[id], headers[id], "no points");
        continue;
      }
      if (c->kind == cell_kind::date) {
        refuse_cell(row, c->column, headers[id],
                    "a date or time, not " + std::string(rule.number ? "a number" : "a text"));
        continue;
      }
      if (c->kind == cell_kind::other) {
        refuse_cell(row, c->column, headers[id],
                    shown(c->value) + " is not " + (rule.number ? "a number" : "a text"));
        continue;
      }
      std::string why;
      if (rule.number) {
        long value = 0;
        if (!whole_number(*c, rule.largest, value, why)) refuse_cell(row, c->column, headers[id], why);
        else if (id == year_col) start.year = value;
        else start.points = value;
        continue;
      }
      const std::string text = trimmed(text_of(*c));
      std::string bytes;
      // The length is compared in code page 850 bytes, not UTF-8 bytes: a "ü" takes two bytes in
      // the sheet but one in the field.
      const size_t length = field_length(static_cast<column_id>(id));
      if (has_control_character(text))
        refuse_cell(row, c->column, headers[id], shown(text) + " holds a line break or a control character");
      else if (!code_page.convert(text, bytes))
        refuse_cell(row, c->column, headers[id],
                    shown(text) + " holds a character that code page 850 has not");
      else if (bytes.size() > length)
        refuse_cell(row, c->column, headers[id],
                    shown(text) + " is longer than " + std::to_string(length) +
                        (length == 1 ? " character (" : " characters (") + std::to_string(bytes.size()) +
                        ")");
      else *texts[id] = bytes;
    }
    if (result.problem_count == before) result.starts.push_back(std::move(start));
  }
  return result;
}

}  // namespace evaluation::import
