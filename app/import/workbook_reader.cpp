// The two workbook formats are zip archives of XML members. An archive is
// read from memory through libzip, and each member is streamed through
// expat in blocks, with the namespaces resolved (an element is known by
// its namespace and local name, whatever prefix the writer chose); the
// handlers below keep only the few elements the import needs, each with
// the stack of elements it sits in.
#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "app/import/readers.h"

namespace evaluation::import {

namespace {

// expat puts this between a namespace and a local name, and xml_name splits there again.
constexpr char kSeparator = '|';

constexpr std::string_view kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kTextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";

// An element's or attribute's name: namespace and local part.
struct xml_name {
  std::string_view ns;
  std::string_view local;
  // Splits at the last separator, since an XML name cannot hold one: "a|b|row" gives "a|b" and
  // "row", and "row" alone has an empty namespace. The views point into expat's string and must
  // not be kept after the callback.
  explicit xml_name(const char* name) {
    const std::string_view whole(name);
    const size_t bar = whole.rfind(kSeparator);
    if (bar == std::string_view::npos) {
      local = whole;
    } else {
      ns = whole.substr(0, bar);
      local = whole.substr(bar + 1);
    }
  }
  bool is(std::string_view n, std::string_view l) const { return ns == n && local == l; }
};

// The value of an attribute by local name, in the namespace given (empty:
// no namespace, or any when any_ns); null when absent.
const char* attribute(const char** atts, std::string_view ns, std::string_view local, bool any_ns = false) {
  // expat passes names and values in turns, closed by a null pointer.
  for (size_t i = 0; atts[i]; i += 2) {
    const xml_name name(atts[i]);
    // With any_ns the attribute must have some namespace, so a plain attribute of the same local
    // name is no match. Attributes without a prefix have no namespace, even where the element has
    // one.
    if (name.local == local && (any_ns ? !name.ns.empty() : name.ns == ns)) return atts[i + 1];
  }
  return nullptr;
}

class xml_handler {
 public:
  virtual ~xml_handler() = default;
  // False stops the parse, with the reason in failure.
  virtual bool start(const xml_name& name, const char** atts) = 0;
  virtual bool end(const xml_name& name) = 0;
  virtual bool text(std::string_view) { return true; }
  std::string failure;
};

// What the callbacks get back through expat's user data pointer. It lives in archive::parse beside
// the parser and is valid for that one parse.
struct parse_state {
  XML_Parser parser;
  xml_handler* handler;
  bool doctype = false;
};

void on_start(void* data, const XML_Char* name, const XML_Char** atts) {
  auto* state = static_cast<parse_state*>(data);
  // XML_FALSE ends the parse for good: XML_Parse then returns an error, and archive::parse takes
  // the reason from the handler.
  if (!state->handler->start(xml_name(name), atts)) XML_StopParser(state->parser, XML_FALSE);
}

void on_end(void* data, const XML_Char* name) {
  auto* state = static_cast<parse_state*>(data);
  if (!state->handler->end(xml_name(name))) XML_StopParser(state->parser, XML_FALSE);
}

void on_text(void* data, const XML_Char* text, int length) {
  auto* state = static_cast<parse_state*>(data);
  if (!state->handler->text(std::string_view(text, static_cast<size_t>(length))))
    XML_StopParser(state->parser, XML_FALSE);
}

void on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto* state = static_cast<parse_state*>(data);
  // Set before the stop, so that parse can tell this from malformed XML. expat calls here before
  // it reads the declarations inside.
  state->doctype = true;
  XML_StopParser(state->parser, XML_FALSE);
}

class archive {
 public:
  // open has to succeed before has, read or parse is called, as they pass zip_ on without a test.
  archive() = default;
  ~archive() {
    if (zip_) zip_discard(zip_);
  }
  archive(const archive&) = delete;
  archive& operator=(const archive&) = delete;

  bool open(const std::string& bytes, std::string& error) {
    zip_error_t problem;
    zip_error_init(&problem);
    // The 0 leaves the buffer with the caller. libzip reads from it whenever a member is read, so
    // bytes must outlive this archive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &problem);
    if (source) {
      zip_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &problem);
      // A successful open takes the source over; after a failed one it is still to be freed here.
      if (!zip_) zip_source_free(source);
    }
    if (!zip_) {
      // The directory of a zip archive sits at its end, so a file cut short and a file of another
      // kind both give ZIP_ER_NOZIP. The signature of a member at the very start tells them apart.
      if (zip_error_code_zip(&problem) != ZIP_ER_NOZIP)
        error = std::string("a damaged archive: ") + zip_error_strerror(&problem);
      else if (bytes.compare(0, 4, "PK\x03\x04") == 0)
        error = "a damaged archive: its directory is missing (the file may be cut short)";
      else error = "not a workbook (no zip archive)";
      zip_error_fini(&problem);
      return false;
    }
    zip_error_fini(&problem);
    return true;
  }

  bool has(const std::string& member) { return zip_name_locate(zip_, member.c_str(), 0) >= 0; }

  // The member's bytes, at most `limit`.
  bool read(const std::string& member, std::string& bytes, size_t limit, std::string& error) {
    bytes.clear();
    return stream(member, error, [&](const char* data, size_t size) {
      if (bytes.size() + size > limit) {
        error = member + ": larger than expected";
        return false;
      }
      bytes.append(data, size);
      return true;
    });
  }

  // The member through the handler.
  bool parse(const std::string& member, xml_handler& handler, std::string& error) {
    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
        XML_ParserCreateNS(nullptr, kSeparator), &XML_ParserFree);
    if (!parser) {
      error = "out of memory";
      return false;
    }
    parse_state state{parser.get(), &handler};
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), on_start, on_end);
    XML_SetCharacterDataHandler(parser.get(), on_text);
    XML_SetStartDoctypeDeclHandler(parser.get(), on_doctype);
    const auto failed = [&]() {
      // A stop asked for by a callback also shows up as an expat error, so the doctype flag and
      // the handler's reason are looked at first, and expat's own text is used when there is
      // neither.
      if (state.doctype) error = member + ": holds a document type declaration, which a workbook never has";
      else if (!handler.failure.empty()) error = member + ": " + handler.failure;
      else
        error = member + ": not well-formed XML at line " +
                std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
                XML_ErrorString(XML_GetErrorCode(parser.get()));
      return false;
    };
    // The blocks of stream hold at most 65536 bytes, so the size fits an int.
    const bool streamed = stream(member, error, [&](const char* data, size_t size) {
      return XML_Parse(parser.get(), data, static_cast<int>(size), XML_FALSE) == XML_STATUS_OK;
    });
    // stream sets error for its own failures and leaves it empty when the callback stopped it; an
    // empty error therefore means that the XML or the handler failed.
    if (!streamed) return error.empty() ? failed() : false;
    // Tells expat that the document ends here. Without this call a member that breaks off inside
    // an element would pass.
    if (XML_Parse(parser.get(), "", 0, XML_TRUE) != XML_STATUS_OK) return failed();
    return true;
  }

 private:
  // Calls take with the member's bytes in blocks; stops at kMaxBytes.
  template <typename Take>
  bool stream(const std::string& member, std::string& error, Take take) {
    // parse judges by an empty error, so an older message must not remain in it.
    error.clear();
    zip_file_t* file = zip_fopen(zip_, member.c_str(), 0);
    if (!file) {
      error = member + ": " + zip_strerror(zip_);
      return false;
    }
    std::vector<char> block(1 << 16);
    size_t total = 0;
    bool ok = true;
    for (;;) {
      const zip_int64_t got = zip_fread(file, block.data(), block.size());
      if (got < 0) {
        error = member + ": " + zip_file_strerror(file);
        ok = false;
        break;
      }
      if (got == 0) break;
      // Counts the bytes as they are unpacked instead of relying on the size the archive states,
      // and does so before the block is passed on.
      total += static_cast<size_t>(got);
      if (total > kMaxBytes) {
        error = member + ": larger than " + std::to_string(kMaxBytes >> 20) + " MB unpacked";
        ok = false;
        break;
      }
      if (!take(block.data(), static_cast<size_t>(got))) {
        ok = false;
        break;
      }
    }
    zip_fclose(file);
    return ok;
  }

  zip_t* zip_ = nullptr;
};

// A decimal number of at most `most`; false when the text is none.
bool number_of(std::string_view text, uint64_t most, uint64_t& value) {
  // from_chars takes no sign or blank for an unsigned number, and the whole text must be used up,
  // so "+3", " 3" and "3x" fail. value may have been changed even when the result is false, as for
  // a number above the limit.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc{} && end == text.data() + text.size() && value <= most;
}

// A count from an attribute (1 when it is absent), within [1, most].
bool count_of(const char* text, uint64_t most, uint64_t& value) {
  if (!text) {
    value = 1;
    return true;
  }
  // Zero is refused: rows are numbered from 1, and a repeat of zero would break the subtractions
  // of 1 in the ods handler.
  return number_of(text, most, value) && value >= 1;
}

// --- xlsx -------------------------------------------------------------

// A part's name from a relationship's target, seen from the folder `base`
// ("xl/"): absolute targets lose their slash, ".." steps up.
std::string part_name(const std::string& base, const std::string& target) {
  // From the base "xl/", "../docs/a.xml" gives "docs/a.xml" and "worksheets/a.xml" gives
  // "xl/worksheets/a.xml"; "/xl/a.xml" gives "xl/a.xml" whatever the base is.
  std::string path = !target.empty() && target[0] == '/' ? target.substr(1) : base + target;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    // Without a further slash find gives npos, which is cut to the size; start then becomes size +
    // 1 and ends the loop.
    const size_t slash = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, slash - start);
    if (part == "..") {
      // A step up from the top is dropped, so the name stays inside the archive.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string joined;
  for (const std::string& part : parts) joined += (joined.empty() ? "" : "/") + part;
  return joined;
}

struct relationship {
  std::string id, type, target;
};

class relationships_handler : public xml_handler {
 public:
  bool start(const xml_name& name, const char** atts) override {
    if (name.local != "Relationship") return true;
    const char* id = attribute(atts, "", "Id");
    const char* type = attribute(atts, "", "Type");
    const char* target = attribute(atts, "", "Target");
    const char* mode = attribute(atts, "", "TargetMode");
    // External targets are no members of the archive. A relationship left out here makes a sheet
    // that refers to it fail in read_xlsx as having no part.
    if (id && type && target && !(mode && std::string_view(mode) == "External"))
      all.push_back({id, type, target});
    return true;
  }
  bool end(const xml_name&) override { return true; }
  // Compares only the end of the type, because the transitional and the strict form of the format
  // begin their type URIs differently. The pointer goes into the vector and holds while nothing is
  // added.
  const relationship* by_type(std::string_view suffix) const {
    for (const relationship& r : all)
      if (r.type.size() >= suffix.size() &&
          r.type.compare(r.type.size() - suffix.size(), suffix.size(), suffix) == 0)
        return &r;
    return nullptr;
  }
  const relationship* by_id(std::string_view id) const {
    for (const relationship& r : all)
      if (r.id == id) return &r;
    return nullptr;
  }
  std::vector<relationship> all;
};

class workbook_handler : public xml_handler {
 public:
  bool start(const xml_name& name, const char** atts) override {
    if (name.local != "sheet") return true;
    const char* sheet_name = attribute(atts, "", "name");
    // Looked up in any namespace, since the one of the relationship id also differs between the
    // two forms of the format.
    const char* id = attribute(atts, "", "id", true);
    if (!sheet_name || !id) {
      failure = "a sheet without its name or relationship";
      return false;
    }
    sheets.push_back({sheet_name, id});
    return true;
  }
  bool end(const xml_name&) override { return true; }
  std::vector<std::pair<std::string, std::string>> sheets;  // name, relationship id
};

// A number format that shows a date or a time: the built-in ones, and
// codes with day, month, year, hour or second letters outside quoted
// text, escapes and brackets (colours, conditions; [h] is elapsed time).
bool date_format_id(uint32_t id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

bool date_format_code(std::string_view code) {
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      const size_t close = code.find('"', i + 1);
      if (close == std::string_view::npos) return false;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      // The next character is shown as it is, or gives a width or a filling, so it is skipped: in
      // 0\d the d is no day.
      ++i;
    } else if (c == '[') {
      const size_t close = code.find(']', i + 1);
      if (close == std::string_view::npos) return false;
      const std::string_view inside = code.substr(i + 1, close - i - 1);
      // Elapsed time is one letter, perhaps repeated, as in [h] or [mm]. [Magenta] begins with
      // such a letter too, but its other letters differ, so it is skipped like any bracket.
      if (!inside.empty() && std::strchr("hHmMsS", inside[0]) &&
          inside.find_first_not_of(inside[0]) == std::string_view::npos)
        return true;
      i = close;
    } else if (std::strchr("dDmMyYhHsS", c) && c != '\0') {
      // "General" holds none of these letters; the word "AM/PM" does not
      // stand alone.
      return true;
    }
  }
  return false;
}

class styles_handler : public xml_handler {
 public:
  // Gathers the date codes and the formats separately and leaves joining them to date_styles,
  // which is to be called after the parse; the order of the two lists in the file then does not
  // matter.
  bool start(const xml_name& name, const char** atts) override {
    if (name.local == "numFmt") {
      const char* id = attribute(atts, "", "numFmtId");
      const char* code = attribute(atts, "", "formatCode");
      uint64_t value = 0;
      if (id && code && number_of(id, 1u << 20, value) && date_format_code(code))
        date_codes.push_back(static_cast<uint32_t>(value));
    } else if (name.local == "cellXfs") {
      // xf elements also stand in the list of named styles, which a cell's s does not index;
      // taking those in would shift every index.
      in_cell_formats = true;
    } else if (name.local == "xf" && in_cell_formats) {
      const char* id = attribute(atts, "", "numFmtId");
      uint64_t value = 0;
      // A format without a usable id still takes its place, as 0, so that the ones behind it keep
      // their index.
      formats.push_back(id && number_of(id, 1u << 20, value) ? static_cast<uint32_t>(value) : 0);
    }
    return true;
  }
  bool end(const xml_name& name) override {
    if (name.local == "cellXfs") in_cell_formats = false;
    return true;
  }
  // The cell formats (index: a cell's s) that show dates.
  std::vector<bool> date_styles() const {
    std::vector<bool> dates;
    for (const uint32_t id : formats)
      dates.push_back(date_format_id(id) || std::ranges::find(date_codes, id) != date_codes.end());
    return dates;
  }

 private:
  bool in_cell_formats = false;
  std::vector<uint32_t> formats;
  std::vector<uint32_t> date_codes;
};

// Text of <t> elements, outside phonetic runs (<rPh>), within `item`.
class shared_strings_handler : public xml_handler {
 public:
  bool start(const xml_name& name, const char**) override {
    if (name.local == "si") {
      in_item_ = true;
      current_.clear();
    } else if (name.local == "rPh") {
      // Readings given for East Asian text sit in t elements as well; without this count they
      // would be added to the string itself.
      ++phonetic_;
    } else if (name.local == "t" && in_item_ && phonetic_ == 0) {
      in_text_ = true;
    }
    return true;
  }
  bool end(const xml_name& name) override {
    if (name.local == "si") {
      if (!budget_.take(1)) {
        failure = "too many strings";
        return false;
      }
      // Empty strings are kept too, because cells refer to strings by position. The runs of a
      // formatted string, each with its own t, have been joined in current_ by now.
      strings.push_back(current_);
      in_item_ = false;
    } else if (name.local == "rPh") {
      --phonetic_;
    } else if (name.local == "t") {
      in_text_ = false;
    }
    return true;
  }
  bool text(std::string_view data) override {
    if (in_text_) current_ += data;
    return true;
  }
  std::vector<std::string> strings;

 private:
  cell_budget budget_;
  bool in_item_ = false, in_text_ = false;
  int phonetic_ = 0;
  std::string current_;
};

// "B12" to column 2 and row 12; false when it is no cell reference.
bool cell_reference(std::string_view ref, uint32_t& column, uint32_t& row) {
  // "AB7" gives A = 1, then 1 * 26 + 2 = 28, and row 7. Both loops stop once the number is past
  // its limit, so a long run of letters or digits cannot overflow; the tests at the end then
  // refuse the reference.
  size_t i = 0;
  uint64_t c = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && c <= kMaxColumn)
    c = c * 26 + static_cast<uint64_t>(ref[i++] - 'A' + 1);
  uint64_t r = 0;
  // Where the digits begin: 0 means that no letter came before them, the full length that no digit
  // follows.
  const size_t digits = i;
  while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && r <= kMaxRow)
    r = r * 10 + static_cast<uint64_t>(ref[i++] - '0');
  if (i != ref.size() || digits == 0 || digits == ref.size() || c == 0 || c > kMaxColumn || r == 0 ||
      r > kMaxRow)
    return false;
  column = static_cast<uint32_t>(c);
  row = static_cast<uint32_t>(r);
  return true;
}

class worksheet_handler : public xml_handler {
 public:
  // The handler keeps references, so the sheet, the strings, the styles and the budget must
  // outlive it. The strings and styles must be complete before the parse, because each cell is
  // resolved as it ends.
  worksheet_handler(sheet& out, const std::vector<std::string>& strings, const std::vector<bool>& date_styles,
                    cell_budget& budget)
      : out_(out), strings_(strings), date_styles_(date_styles), budget_(budget) {}

  bool start(const xml_name& name, const char** atts) override {
    if (name.local == "sheetData") {
      in_data_ = true;
    } else if (in_data_ && name.local == "row") {
      uint64_t number = 0;
      const char* r = attribute(atts, "", "r");
      if (r && !count_of(r, kMaxRow, number)) return fail("a row numbered \"" + std::string(r) + "\"");
      // A row without r follows the one before it: after row 4 comes 5, and the first is 1.
      row_ = r ? static_cast<uint32_t>(number) : row_ + 1;
      if (row_ > kMaxRow) return fail("more than " + std::to_string(kMaxRow) + " rows");
      // Keeps the ascending order that sheet promises and refuses a row given twice. Rows that
      // held no cell are not in the list and are not compared.
      if (!out_.rows.empty() && row_ <= out_.rows.back().number)
        return fail("row " + std::to_string(row_) + " out of order");
      cells_.clear();
      column_ = 0;
    } else if (in_data_ && name.local == "c") {
      in_cell_ = true;
      const char* r = attribute(atts, "", "r");
      const char* t = attribute(atts, "", "t");
      const char* s = attribute(atts, "", "s");
      uint32_t row = 0;
      if (r) {
        // Also sets column_, from which a next cell without r counts on: after "C5" comes column
        // 4.
        if (!cell_reference(r, column_, row) || row != row_)
          return fail("a cell \"" + std::string(r) + "\" in row " + std::to_string(row_));
      } else if (++column_ > kMaxColumn) {
        return fail("more than " + std::to_string(kMaxColumn) + " columns");
      }
      // A cell without t is a number in this format.
      type_ = t ? t : "n";
      uint64_t style = 0;
      // A style that is absent, no number or beyond the list counts as no date, so the cell stays
      // a number.
      date_style_ = s && number_of(s, 1u << 20, style) && style < date_styles_.size() && date_styles_[style];
      value_.clear();
      inline_.clear();
    } else if (in_cell_ && name.local == "v") {
      in_value_ = true;
    } else if (in_cell_ && name.local == "is") {
      in_inline_ = true;
    } else if (in_inline_ && name.local == "rPh") {
      ++phonetic_;
    } else if (in_inline_ && phonetic_ == 0 && name.local == "t") {
      in_inline_text_ = true;
    }
    return true;
  }

  bool end(const xml_name& name) override {
    if (name.local == "sheetData") {
      in_data_ = false;
    } else if (in_data_ && name.local == "row") {
      // Rows without a filled cell are dropped here, but row_ has moved on, so the numbers of
      // later rows stay right.
      if (!cells_.empty()) out_.rows.push_back(sheet_row{row_, std::move(cells_)});
      cells_.clear();
    } else if (in_cell_ && name.local == "c") {
      in_cell_ = false;
      return finish_cell();
    } else if (name.local == "v") {
      in_value_ = false;
    } else if (name.local == "is") {
      in_inline_ = false;
    } else if (name.local == "rPh") {
      --phonetic_;
    } else if (name.local == "t") {
      in_inline_text_ = false;
    }
    return true;
  }

  bool text(std::string_view data) override {
    if (in_value_) value_ += data;
    if (in_inline_text_) inline_ += data;
    // Tested as the pieces arrive, so an oversized cell is stopped while it is still being read.
    if (value_.size() + inline_.size() > (1u << 20)) return fail("a cell of more than 1 MB");
    return true;
  }

 private:
  bool fail(const std::string& why) {
    failure = "sheet \"" + out_.name + "\": " + why;
    return false;
  }

  // Makes a cell of what was gathered since its start. A cell that holds nothing returns true
  // without being added: it costs no budget and does not count as a second cell of its column.
  bool finish_cell() {
    cell c;
    c.column = column_;
    if (type_ == "s") {
      if (value_.empty()) return true;  // a formatted cell without a value
      uint64_t index = 0;
      // With 3 strings the last index is 2, and "3" is refused. A workbook without a shared
      // strings part has an empty list, so there any index is refused.
      if (!number_of(value_, UINT32_MAX, index) || index >= strings_.size())
        return fail("cell " + column_name(column_) + std::to_string(row_) + " refers to shared string \"" +
                    value_.substr(0, 20) + "\" of " + std::to_string(strings_.size()));
      c.value = strings_[index];
    } else if (type_ == "inlineStr") {
      c.value = inline_;
    } else if (type_ == "str") {
      c.value = value_;
    } else if (type_ == "n") {
      if (value_.empty()) return true;
      // The date format matters for this type only: dates are stored as plain numbers, and the
      // cell's style alone tells them apart.
      c.kind = date_style_ ? cell_kind::date : cell_kind::number;
      c.value = value_;
    } else if (type_ == "d") {
      c.kind = cell_kind::date;
      c.value = value_;
    } else if (type_ == "b") {
      c.kind = cell_kind::other;
      c.value = value_ == "1" ? "TRUE" : "FALSE";
    } else if (type_ == "e") {
      c.kind = cell_kind::other;
      c.value = value_;
    } else {
      return fail("cell " + column_name(column_) + std::to_string(row_) + " of an unknown type \"" + type_ +
                  "\"");
    }
    if (c.kind == cell_kind::text && c.value.empty()) return true;
    if (!budget_.take(1)) return fail("more than " + std::to_string(kMaxCells) + " cells");
    // The columns of a row may come in any order but not twice, because sheet_row::at returns the
    // first match and would hide the other.
    for (const ::evaluation::import::cell& other : cells_)
      if (other.column == c.column)
        return fail("cell " + column_name(column_) + std::to_string(row_) + " twice");
    cells_.push_back(std::move(c));
    return true;
  }

  sheet& out_;
  const std::vector<std::string>& strings_;
  const std::vector<bool>& date_styles_;
  cell_budget& budget_;
  bool in_data_ = false, in_cell_ = false, in_value_ = false, in_inline_ = false, in_inline_text_ = false;
  int phonetic_ = 0;
  uint32_t row_ = 0, column_ = 0;
  std::string type_, value_, inline_;
  bool date_style_ = false;
  std::vector<cell> cells_;
};

// Follows the relationships from the package to the workbook part, and from there to styles,
// strings and worksheets. Styles and strings have to be read first, since worksheet_handler looks
// them up at every cell that needs them.
bool read_xlsx(archive& zip, workbook& book, std::string& error) {
  // The usual place, kept when the package names no other.
  std::string workbook_part = "xl/workbook.xml";
  if (zip.has("_rels/.rels")) {
    relationships_handler package;
    if (!zip.parse("_rels/.rels", package, error)) return false;
    if (const relationship* office = package.by_type("/officeDocument"))
      workbook_part = part_name("", office->target);
  }
  if (!zip.has(workbook_part)) {
    error = "no workbook part " + workbook_part;
    return false;
  }
  const size_t slash = workbook_part.rfind('/');
  const std::string base = slash == std::string::npos ? "" : workbook_part.substr(0, slash + 1);
  // For "xl/workbook.xml" the base is "xl/" and this gives "xl/_rels/workbook.xml.rels".
  const std::string rels_part = base + "_rels/" + workbook_part.substr(base.size()) + ".rels";
  relationships_handler rels;
  if (zip.has(rels_part) && !zip.parse(rels_part, rels, error)) return false;
  workbook_handler sheets;
  if (!zip.parse(workbook_part, sheets, error)) return false;

  // Stays empty without a styles part, and then no number is taken for a date.
  std::vector<bool> date_styles;
  if (const relationship* r = rels.by_type("/styles"); r && zip.has(part_name(base, r->target))) {
    styles_handler styles;
    if (!zip.parse(part_name(base, r->target), styles, error)) return false;
    date_styles = styles.date_styles();
  }
  shared_strings_handler strings;
  if (const relationship* r = rels.by_type("/sharedStrings"); r && zip.has(part_name(base, r->target)))
    if (!zip.parse(part_name(base, r->target), strings, error)) return false;

  // Shared by all worksheets, so the limit holds for the workbook and not for each sheet.
  cell_budget budget;
  for (const auto& [name, id] : sheets.sheets) {
    const relationship* r = rels.by_id(id);
    if (!r) {
      error = "sheet \"" + name + "\" has no part";
      return false;
    }
    // A chart sheet or a dialog sheet holds no cells.
    if (!r->type.ends_with("/worksheet")) continue;
    sheet s;
    s.name = name;
    const std::string part = part_name(base, r->target);
    if (!zip.has(part)) {
      error = "sheet \"" + name + "\": its part " + part + " is missing";
      return false;
    }
    worksheet_handler handler(s, strings.strings, date_styles, budget);
    if (!zip.parse(part, handler, error)) return false;
    book.sheets.push_back(std::move(s));
  }
  return true;
}

// --- ods --------------------------------------------------------------

class ods_handler : public xml_handler {
 public:
  explicit ods_handler(workbook& book) : book_(book) {}

  // Two depths say where the parse stands: table_depth_ is 1 inside a sheet, and cell_depth_ is 0
  // between cells, 1 directly in a cell and more in the elements within it. start and end must
  // raise and lower them under the same conditions, or later cells would be lost.
  bool start(const xml_name& name, const char** atts) override {
    if (name.is(kTableNs, "table")) {
      // While a nested table is open the depth is 2, and the test below passes over its rows and
      // cells in start as in end, so cell_depth_ stays balanced.
      if (++table_depth_ > 1) return true;  // a table inside a cell is not read
      const char* table_name = attribute(atts, kTableNs, "name");
      book_.sheets.push_back(sheet{table_name ? table_name : "", {}});
      row_ = 1;
      return true;
    }
    if (table_depth_ != 1) return true;
    if (name.is(kTableNs, "table-row") && cell_depth_ == 0) {
      // Allows more than kMaxRow here, because a run of empty rows may reach past the limit;
      // finish_row applies the limit to rows that hold cells.
      if (!count_of(attribute(atts, kTableNs, "number-rows-repeated"), UINT32_MAX, rows_repeated_))
        return fail("a row repeated a number of times that is none");
      cells_.clear();
      column_ = 1;
    } else if ((name.is(kTableNs, "table-cell") || name.is(kTableNs, "covered-table-cell")) &&
               cell_depth_ == 0) {
      // Cells covered by a merged one come through here as well: they take up columns, and the
      // number of the next cell depends on them.
      cell_depth_ = 1;
      if (!count_of(attribute(atts, kTableNs, "number-columns-repeated"), UINT32_MAX, columns_repeated_))
        return fail("a cell repeated a number of times that is none");
      const char* type = attribute(atts, kOfficeNs, "value-type");
      type_ = type ? type : "";
      const char* value = attribute(atts, kOfficeNs, "value");
      value_ = value ? value : "";
      const char* truth = attribute(atts, kOfficeNs, "boolean-value");
      if (truth) value_ = truth;
      text_.clear();
      paragraphs_ = 0;
    } else if (cell_depth_ > 0) {
      ++cell_depth_;
      // A note attached to a cell sits inside the cell's element; while this count is up, its text
      // is kept out of the cell's value.
      if (name.is(kOfficeNs, "annotation")) ++annotation_;
      if (annotation_ > 0) return true;
      if (name.is(kTextNs, "p") || name.is(kTextNs, "h")) {
        // The break goes between paragraphs and not before the first, so a cell with one paragraph
        // gets none. In a column that is read as text, a break between two paragraphs makes
        // check_sheet refuse the cell.
        if (paragraphs_++ > 0) text_ += '\n';
      } else if (name.is(kTextNs, "s")) {
        uint64_t spaces = 1;
        // A refused count may have left its number in spaces, so it is set to 1 again.
        if (!count_of(attribute(atts, kTextNs, "c"), 1000, spaces)) spaces = 1;
        text_.append(spaces, ' ');
      } else if (name.is(kTextNs, "tab")) {
        text_ += '\t';
      } else if (name.is(kTextNs, "line-break")) {
        text_ += '\n';
      }
    }
    return true;
  }

  bool end(const xml_name& name) override {
    if (name.is(kTableNs, "table")) {
      --table_depth_;
      return true;
    }
    if (table_depth_ != 1) return true;
    // Above 1 the end belongs to an element inside the cell; at 1 it is the cell's own end.
    if (cell_depth_ > 1) {
      if (name.is(kOfficeNs, "annotation")) --annotation_;
      --cell_depth_;
      return true;
    }
    if (cell_depth_ == 1) {
      cell_depth_ = 0;
      return finish_cell();
    }
    if (name.is(kTableNs, "table-row")) return finish_row();
    return true;
  }

  bool text(std::string_view data) override {
    // Characters directly in the cell, such as the indentation between its paragraphs, come at
    // depth 1 and are dropped.
    if (cell_depth_ > 1 && annotation_ == 0) text_ += data;
    if (text_.size() > (1u << 20)) return fail("a cell of more than 1 MB");
    return true;
  }

 private:
  bool fail(const std::string& why) {
    failure = "table \"" + (book_.sheets.empty() ? std::string() : book_.sheets.back().name) + "\": " + why;
    return false;
  }

  bool finish_cell() {
    cell c;
    if (type_ == "float" || type_ == "percentage" || type_ == "currency") {
      c.kind = cell_kind::number;
      // The value attribute is the number as stored, while the text is what the cell shows,
      // perhaps rounded or with a currency sign; the text serves only when the attribute is
      // missing.
      c.value = value_.empty() ? text_ : value_;
    } else if (type_ == "date" || type_ == "time") {
      c.kind = cell_kind::date;
      c.value = text_;
    } else if (type_ == "boolean") {
      c.kind = cell_kind::other;
      c.value = text_.empty() ? value_ : text_;
    } else {
      // Takes in the types not named above and cells without a type.
      c.value = text_;
    }
    const bool empty = c.kind == cell_kind::text && c.value.empty();
    if (!empty) {
      // A cell at column 3 repeated 2 times ends at 3 + 2 - 1 = 4. Only filled cells are held to
      // the limit, since sheets often end in a long run of empty ones.
      if (uint64_t{column_} + columns_repeated_ - 1 > kMaxColumn)
        return fail("more than " + std::to_string(kMaxColumn) + " columns");
      // Asked for before the copies are made, so that a huge repeat fails without taking the
      // memory first.
      if (!budget_.take(columns_repeated_)) return fail("more than " + std::to_string(kMaxCells) + " cells");
      for (uint64_t k = 0; k < columns_repeated_; ++k) {
        c.column = static_cast<uint32_t>(column_ + k);
        cells_.push_back(c);
      }
    }
    // Empty cells move the column on too: one repeated 3 times at column 2 leaves 5. The cap at
    // one past the limit keeps the number within 32 bits, and a filled cell after it still fails
    // the test above.
    column_ =
        static_cast<uint32_t>(std::min<uint64_t>(uint64_t{column_} + columns_repeated_, kMaxColumn + 1));
    return true;
  }

  bool finish_row() {
    sheet& s = book_.sheets.back();
    if (!cells_.empty()) {
      if (row_ + rows_repeated_ - 1 > kMaxRow) return fail("more than " + std::to_string(kMaxRow) + " rows");
      // finish_cell has counted the cells once, so only the further copies are taken: 3 cells in a
      // row repeated 4 times cost 3 * 3 = 9 more. The row limit tested before this keeps the
      // product from overflowing.
      if (!budget_.take(cells_.size() * (rows_repeated_ - 1)))
        return fail("more than " + std::to_string(kMaxCells) + " cells");
      for (uint64_t k = 0; k < rows_repeated_; ++k)
        s.rows.push_back(sheet_row{static_cast<uint32_t>(row_ + k), cells_});
    }
    // Capped like the column, so that repeated empty rows cannot wrap the number and a filled row
    // behind them is still refused.
    row_ = std::min<uint64_t>(row_ + rows_repeated_, uint64_t{kMaxRow} + 1);
    cells_.clear();
    return true;
  }

  workbook& book_;
  cell_budget budget_;
  int table_depth_ = 0;
  int cell_depth_ = 0;  // 1 in a cell, more inside its elements
  int annotation_ = 0;
  // 64 bits wide, so that adding a repeat of up to UINT32_MAX does not wrap around before it is
  // compared with a limit.
  uint64_t row_ = 1, rows_repeated_ = 1, columns_repeated_ = 1;
  uint32_t column_ = 1;
  int paragraphs_ = 0;
  std::string type_, value_, text_;
  std::vector<cell> cells_;
};

// All tables are in one member, so a single handler with a single budget fills the whole book.
bool read_ods(archive& zip, workbook& book, std::string& error) {
  if (!zip.has("content.xml")) {
    error = "no content.xml in the archive";
    return false;
  }
  ods_handler handler(book);
  return zip.parse("content.xml", handler, error);
}

}  // namespace

bool read_workbook_bytes(const std::string& bytes, workbook& book, std::string& error) {
  // Removes the sheets of an earlier use. After a failure the book may hold the sheets read up to
  // then, so it counts only when the result is true.
  book.sheets.clear();
  archive zip;
  if (!zip.open(bytes, error)) return false;
  std::string mimetype;
  if (zip.has("mimetype")) {
    if (!zip.read("mimetype", mimetype, 256, error)) return false;
    // A mimetype member decides alone: any other type is refused below, without a look for the
    // members of an xlsx workbook.
    if (mimetype == "application/vnd.oasis.opendocument.spreadsheet") return read_ods(zip, book, error);
    error = "an OpenDocument file, but not a spreadsheet (" + mimetype.substr(0, 80) + ")";
    return false;
  }
  if (zip.has("[Content_Types].xml")) return read_xlsx(zip, book, error);
  error = "a zip archive, but neither an xlsx nor an ods workbook";
  return false;
}

bool read_workbook(const std::string& path, workbook& book, std::string& error) {
  std::string bytes;
  if (!read_regular_file(path, bytes, error)) return false;
  book.file = path;
  return read_workbook_bytes(bytes, book, error);
}

}  // namespace evaluation::import
