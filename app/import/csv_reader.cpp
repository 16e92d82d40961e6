/*
 * Reads a file into memory up to a size limit and parses CSV text into a sheet of numbered rows.
 * The bytes are first brought to UTF-8, then the separator is chosen from the first record, then
 * one loop walks the characters. That loop shares its state with the lambdas that end a field or a
 * record; when one returns false it has set the error and the loop must stop. On failure the sheet
 * may already hold earlier rows.
 */
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/import/readers.h"

namespace evaluation::import {

namespace {

// Length of the UTF-8 sequence at text[at], or 0 when none starts there
// (overlong forms, surrogates and code points beyond U+10FFFF included).
size_t utf8_sequence(const std::string& text, size_t at) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = b(at);
  if (lead < 0x80) return 1;
  size_t length;
  uint32_t cp;
  // C0 and C1 could only begin overlong forms, and F5 upwards only code points beyond U+10FFFF, so
  // none of them is a lead byte. C3 A4 gives 3 << 6 | 24h = E4h, the letter ä.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((b(at + i) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b(at + i) & 0x3F);
  }
  // The lead byte does not rule out everything: E0 80 80 has the right shape but gives 0, which
  // needs only one byte.
  if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return length;
}

// The offset of the first byte that is no valid UTF-8, or npos.
size_t invalid_utf8_at(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const size_t length = utf8_sequence(text, at);
    if (length == 0) return at;
    at += length;
  }
  return std::string::npos;
}

// Code page 1252 to UTF-8; false at a byte the page leaves undefined.
bool from_code_page_1252(const std::string& bytes, std::string& utf8, std::string& error) {
  const iconv_t cd = iconv_open("UTF-8", "CP1252");
  if (cd == reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1))) {
    error = "the text is not UTF-8 and code page 1252 cannot be converted here";
    return false;
  }
  // A character of this code page takes at most three bytes in UTF-8 (the euro sign does), so the
  // output cannot run out of room.
  utf8.assign(bytes.size() * 3 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  char* out = utf8.data();
  size_t out_left = utf8.size();
  const size_t done = iconv(cd, &in, &in_left, &out, &out_left);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) {
    // iconv stops at the byte it cannot convert, so the input used up is that byte's offset; the
    // message counts from 1.
    const size_t offset = bytes.size() - in_left;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(bytes[offset]));
    error = "byte " + std::to_string(offset + 1) + " (" + hex +
            "h) is neither UTF-8 nor a character of code page 1252";
    return false;
  }
  utf8.resize(utf8.size() - out_left);
  return true;
}

// The separator: the one of comma and semicolon that the first record
// holds more of outside quotes.
char separator_of(const std::string& text) {
  size_t commas = 0, semicolons = 0;
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') quoted = !quoted;
    else if (!quoted && (c == '\n' || c == '\r')) break;
    else if (!quoted && c == ',') ++commas;
    else if (!quoted && c == ';') ++semicolons;
  }
  // A tie, or neither sign, gives the comma. "Name;Verein;Ort, Land" has two semicolons against
  // one comma and gives the semicolon.
  return semicolons > commas ? ';' : ',';
}

}  // namespace

bool read_regular_file(const std::string& path, std::string& bytes, std::string& error) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer. The type is then checked
  // on the descriptor, so the file judged is the one that is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat sb;
  bool ok = ::fstat(fd, &sb) == 0;
  if (!ok) error = std::strerror(errno);
  else if (!S_ISREG(sb.st_mode)) {
    ok = false;
    error = S_ISDIR(sb.st_mode) ? "a folder, not a file" : "not a regular file";
  } else if (static_cast<uint64_t>(sb.st_size) > kMaxBytes) {
    ok = false;
    error = "larger than " + std::to_string(kMaxBytes >> 20) + " MB";
  }
  bytes.clear();
  char buffer[1 << 16];
  while (ok) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ok = false;
      error = std::strerror(errno);
    } else if (got == 0) {
      break;
    } else if (bytes.size() + static_cast<size_t>(got) > kMaxBytes) {
      // Checked again while reading, because the file can grow after fstat.
      ok = false;
      error = "larger than " + std::to_string(kMaxBytes >> 20) + " MB";
    } else {
      bytes.append(buffer, static_cast<size_t>(got));
    }
  }
  ::close(fd);
  return ok;
}

bool read_csv(const std::string& bytes, const std::string& name, sheet& out, std::string& error) {
  out = sheet{};
  out.name = name;
  std::string text;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text = bytes.substr(3);
    const size_t bad = invalid_utf8_at(text);
    if (bad != std::string::npos) {
      // bad counts from 0 behind the three bytes of the mark, so 0 is byte 4 of the file.
      error = "begins with a UTF-8 byte order mark, but byte " + std::to_string(bad + 4) + " is no UTF-8";
      return false;
    }
  } else if (invalid_utf8_at(bytes) == std::string::npos) {
    // UTF-8 is tried first because its rules are strict, while nearly any bytes would pass as code
    // page 1252.
    text = bytes;
  } else if (!from_code_page_1252(bytes, text, error)) {
    return false;
  }

  const char separator = separator_of(text);
  cell_budget budget;
  sheet_row row;
  uint32_t record = 1;  // the row the spreadsheet would show
  uint32_t column = 1;
  std::string field;
  bool field_quoted = false;  // the field was in quotes (nothing may follow)
  bool any = false;           // the record holds a separator or a character
  const auto end_field = [&]() -> bool {
    if (column > kMaxColumn) {
      error = "row " + std::to_string(record) + ": more than " + std::to_string(kMaxColumn) + " columns";
      return false;
    }
    // An empty field takes no cell and none of the budget, but the column still moves on: "a;;b"
    // gives cells in columns 1 and 3.
    if (!field.empty()) {
      if (!budget.take(1)) {
        error = "more than " + std::to_string(kMaxCells) + " cells";
        return false;
      }
      row.cells.push_back(cell{column, cell_kind::text, field});
    }
    field.clear();
    field_quoted = false;
    ++column;
    return true;
  };
  const auto end_record = [&]() -> bool {
    if (!end_field()) return false;
    row.number = record;
    // A blank record adds no row but is still counted, so the rows after it keep their numbers.
    if (!row.cells.empty()) out.rows.push_back(std::move(row));
    row = sheet_row{};
    column = 1;
    any = false;
    if (++record > kMaxRow) {
      error = "more than " + std::to_string(kMaxRow) + " rows";
      return false;
    }
    return true;
  };
  const auto after_quote = [&]() {
    error = "row " + std::to_string(record) + ", column " + column_name(column) +
            ": text after the closing quote of a field";
    return false;
  };
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' && field.empty() && !field_quoted) {
      // A quoted field: up to the quote that is not doubled.
      field_quoted = true;
      any = true;
      ++i;
      // Separators and line breaks are plain text in here, and a line break does not raise the
      // record number. The field "a ""b""" gives a "b".
      for (;;) {
        if (i >= text.size()) {
          error = "row " + std::to_string(record) + ": a quoted field that never ends";
          return false;
        }
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
      continue;
    }
    if (c == separator) {
      any = true;
      if (!end_field()) return false;
      ++i;
      continue;
    }
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++i;
      if (!end_record()) return false;
      continue;
    }
    // Only a separator or a line end, both handled above, may follow a closing quote; even a blank
    // is refused.
    if (field_quoted) return after_quote();
    any = true;
    field += c;
    ++i;
  }
  // Ends a last record that has no line break. After a final line break any is false, so no extra
  // record arises.
  if (any && !end_record()) return false;
  return true;
}

}  // namespace evaluation::import
