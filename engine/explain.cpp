// The explanation of a run's control statements: the statements parsed as
// a run parses them, then the settings they leave described in words, one
// fact a line. Nothing here decides anything a run does; it only reads the
// settings.
#include "engine/explain.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/work_files.h"
#include "engine/engine_state.h"
#include "engine/output/destination.h"
#include "engine/records/file_types.h"
#include "engine/run_control.h"
#include "engine/statements/keywords.h"
#include "engine/statements/statements.h"

namespace engine {
namespace {

// Indexed directly by a key's type, so the order must follow the numeric values of the key types.
// The assertion below catches a missing or surplus entry, but not two swapped ones.
constexpr const char* kKeyTypeWords[] = {
    "characters, letters a to z taken as A to Z",
    "characters weighed by the collating file of ALTS",
    "signed binary number, most significant byte first",
    "6-byte real number, exponent byte first",
    "real number, sign and exponent in the first byte",
    "characters, byte by byte",
    "8-byte floating-point number (exponent in the last byte)",
    "sign and magnitude, most significant byte first",
    "sign and magnitude, least significant byte first (IEEE 754 as stored)",
    "signed integer, low byte first (2 or 4 bytes)",
    "number written in digits, aligned at its decimal point",
    "packed decimal",
    "4-byte floating-point number (exponent in the last byte)",
    "digits with a trailing sign byte",
    "unsigned integer, low byte first (2 or 4 bytes)",
    "zoned decimal"};
static_assert(std::size(kKeyTypeWords) == kKeyTypeCount, "a key type without its words");

// The attribute lets the compiler check the arguments against the format. It needs this separate
// declaration because GCC does not accept it in this place on a definition.
std::string printf_string(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats in two passes: the first writes nothing and returns the length n, the second fills a
// string of that size. A formatting error (negative n) gives an empty string.
std::string printf_string(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The first vsnprintf uses args up, so the second pass needs a copy taken before it.
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // The size is n + 1 because vsnprintf also stores a terminator, which lands on the string's own
  // closing zero. With n alone the last character would be lost.
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
  va_end(again);
  return out;
}

// Bytes as a quoted text; bytes outside printable ASCII as \xHH.
std::string quoted(const uint8_t* bytes, size_t n) {
  std::string out = "\"";
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = bytes[i];
    // The quote and the backslash are escaped too, so a quote inside the text cannot pass for the
    // closing one: a"b comes out as "a\x22b".
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') out.push_back(static_cast<char>(c));
    else out += printf_string("\\x%02X", c);
  }
  out.push_back('"');
  return out;
}

std::string byte_list_text(const byte_list& list) {
  std::string out;
  // A blank goes in only once something is written: bytes 13 and 10 give "13 10", and an empty
  // list gives an empty text.
  for (const uint8_t b : list) out += printf_string("%s%u", out.empty() ? "" : " ", b);
  return out;
}

// Length 0 marks a field given by number, and position then holds that number. Otherwise both ends
// are included: position 5 with length 3 gives "bytes 5 to 7 (3)".
std::string field_text(uint16_t position, uint16_t length) {
  if (length == 0) return printf_string("field #%u", position);
  return printf_string("bytes %u to %u (%u)", position, position + length - 1u, length);
}

std::string key_text(const key_entry& key) {
  // key_type indexes the words without a range check, so it must be a valid key type. The string
  // from field_text lives until the whole call ends, which keeps its c_str() valid.
  return printf_string("%s, type %s (%s), %s", field_text(key.position, key.length).c_str(),
                       keyword_name(keywords::key_types, key.key_type), kKeyTypeWords[key.key_type],
                       key.descending ? "descending" : "ascending");
}

std::string constant_text(const condition_entry& c) {
  switch (c.key_type) {
    case kI:
      // The constant is stored low byte first, and the cast restores its sign: bytes FE FF form
      // 0xFFFE, shown as -2 and not as 65534.
      return printf_string("%d (written with %u characters)",
                           static_cast<int16_t>(c.literal[0] | (c.literal[1] << 8)), c.literal_length);
    case kSP:
    case kDP: {
      // These constants are shown as stored, 4 bytes for SP and 8 for DP, and are not converted
      // back to a decimal number.
      const size_t n = c.key_type == kSP ? 4 : 8;
      std::string hex;
      for (size_t i = 0; i < n; ++i) hex += printf_string("%s%02X", i ? " " : "", c.literal[i]);
      return "the bytes " + hex;
    }
    default: return quoted(c.literal, c.literal_length);
  }
}

// The conditions, from reverse Polish order back to a written form with
// every joined pair in parentheses.
std::string conditions_text(const condition_table& conditions) {
  // Holds the text of each operand not yet joined. The entries a, b, OR, c, AND leave first "(a OR
  // b)", then "((a OR b) AND c)".
  std::vector<std::string> stack;
  for (const condition_entry& c : conditions) {
    if (c.entry_type == kCondCompare) {
      stack.push_back(printf_string("%s %s %s %s", field_text(c.position, c.length).c_str(),
                                    keyword_name(keywords::key_types, c.key_type),
                                    keyword_name(keywords::comparisons, c.comparison),
                                    constant_text(c).c_str()));
      continue;
    }
    // A joining entry needs two operands. Without this test a malformed table would pop from an
    // empty stack.
    if (stack.size() < 2) return "(not a complete condition)";
    // The operand pushed last is the right-hand one. It is copied before the pop destroys it, and
    // the joined text then replaces the left-hand one in place.
    const std::string b = stack.back();
    stack.pop_back();
    stack.back() = "(" + stack.back() + (c.entry_type == kCondAnd ? " AND " : " OR ") + b + ")";
  }
  // A complete condition leaves exactly one text. An empty table, or operands that were never
  // joined, get the substitute text.
  return stack.size() == 1 ? stack.front() : "(not a complete condition)";
}

std::string item_text(const outrec_item& item, const run_options& options) {
  // Tested ahead of the type, so an item flagged as a line end is described as one whatever its
  // item_type says.
  if (item.line_end)
    return options.lf_line_ends ? "line end LF (CRLF with --lf line ends)" : "line end CR LF";
  switch (item.item_type) {
    case kItemField: return field_text(item.position, item.length) + " of the record";
    case kItemToEnd: return printf_string("the record from byte %u to its end", item.position);
    case kItemLiteral: return "the text " + quoted(item.literal, item.length);
    case kItemRecl: return "RECL: the record's length less 2, 2 bytes low first";
    case kItemRrn: return "RRN: the record's number, 4 bytes low first";
    case kItemRba: return "RBA: the record's byte address, 4 bytes low first";
    case kItemBtR: return "BT-R: the record's length less 8, 5 digits";
    case kItemHlR: return "HL-R: the record's length less 2, 2 bytes high first";
    case kItemArrn: return "ARRN: 0 and the record's number, 5 digits";
  }
  // Reached for a type that no case lists; the switch has no default.
  return "(unknown item)";
}

// The file type with its record length, the line ends of text lines, and
// the header that is skipped.
void describe_file_type(const run_settings& settings, const run_options& options, std::string& out) {
  const file_type_traits& type = traits(settings.file_type);
  out += printf_string("File type: %s, %s", keyword_name(keywords::file_types, settings.file_type),
                       traits(settings.file_type).description);
  // A length_offset of 0 or more means the length comes from the header of the first file, so the
  // number in the settings is not shown. A negative offset means the settings hold it.
  if (type.fixed_length) {
    if (type.header.length_offset >= 0) out += ", record length from the first file's header";
    else out += printf_string(", record length %u", settings.record_length);
  }
  out += "\n";
  if (type.text_lines) out += options.lf_line_ends ? "Lines end at LF (--lf)\n" : "Lines end at CR LF\n";
  const mark_set& marks = settings.marks;
  // BYPA outranks the header rule of the file type, which is described only without it. Within
  // BYPA, OUTF is asked first, because then no header is skipped and the byte counts do not
  // matter.
  if (marks.given(kStmtBypa)) {
    if (marks.given(kStmtOutf)) out += "Header: none skipped; the output begins with the OUTF header\n";
    else if (settings.bypass_is_record_length)
      out += printf_string(
          "Header: the first %u bytes (one record length) of every input file are skipped, %s\n",
          settings.record_length, settings.keep_header ? "kept ahead of the output" : "dropped");
    else
      out += printf_string("Header: the first %u bytes of every input file are skipped, %s\n",
                           settings.bypass_bytes,
                           settings.keep_header ? "the first file's kept ahead of the output" : "dropped");
  } else if (type.header.sets_bypass) {
    out += type.header.keep
               ? "Header: read from the first file, skipped in every file, kept ahead of the output\n"
               : "Header: read from the first file, skipped in every file\n";
  }
}

// The keys, or that the records keep their order.
void describe_order(const run_settings& settings, std::string& out) {
  // Having no keys has two causes, told apart by the SORT mark. MERG sets that same mark, so a run
  // with either statement gets the first wording.
  if (settings.keys.empty()) {
    out += settings.marks.given(kStmtSort)
               ? "Keys: none (records keep their order)\n"
               : "Order: the records are copied in input order (no SORT or MERG)\n";
    return;
  }
  out += printf_string("Keys (%u, the first decides first):\n", settings.keys.size());
  uint16_t n = 0;
  // n is raised before it is printed, so the list counts from 1.
  for (const key_entry& key : settings.keys) out += printf_string("  %u. %s\n", ++n, key_text(key).c_str());
}

// The records kept by INCL or OMIT.
void describe_selection(const run_settings& settings, std::string& out) {
  const mark_set& marks = settings.marks;
  // INCL and OMIT share one condition table; only the mark decides whether matching records are
  // kept or left out.
  if (marks.given(kStmtIncl) || marks.given(kStmtOmit))
    out += printf_string("Selection: %s the records where %s\n",
                         marks.given(kStmtIncl) ? "keep only" : "leave out",
                         conditions_text(settings.conditions).c_str());
  else out += "Selection: every record\n";
}

// The output record items, and what made them.
void describe_output_records(const run_settings& settings, const run_options& options, std::string& out) {
  const mark_set& marks = settings.marks;
  // The OUTR mark alone decides whether items are listed, so the ADDR, KEYO and CI notes below
  // appear only when that mark is set as well.
  if (!marks.given(kStmtOutr)) {
    out += "Output records: as read, framing included\n";
    return;
  }
  out += printf_string("Output records rebuilt from %u items", settings.outrec.size());
  // Names one origin at most, in this order. Plain OUTR items get no note.
  if (marks.given(kStmtAddr)) out += " (ADDR)";
  else if (marks.given(kStmtKeyo)) out += " (KEYO)";
  else if (marks.type_given(kCI)) out += " (file type CI)";
  out += ":\n";
  uint16_t n = 0;
  for (const outrec_item& item : settings.outrec)
    out += printf_string("  %u. %s\n", ++n, item_text(item, options).c_str());
}

// The limit, the delimiter and end bytes, and the run's files.
void describe_settings(const run_settings& settings, std::string& out) {
  const file_type_traits& type = traits(settings.file_type);
  const mark_set& marks = settings.marks;
  out += "Settings:\n";
  if (marks.given(kStmtOutf)) out += "  OUTF: a CR header with the record length and count, CR padding\n";
  // A limit given by LIMI is shown in preference to the count in the file's header.
  if (marks.given(kStmtLimi)) out += printf_string("  record limit: %u records\n", settings.record_limit);
  else if (type.header.limit_offset >= 0) out += "  record limit: the count in the first file's header\n";
  out += printf_string("  field delimiter of #n fields: %u", settings.field_delimiter);
  // A printable delimiter is shown as a character too: 59 gives "59 (;)", while 9 stays a bare
  // number.
  if (settings.field_delimiter >= 0x20 && settings.field_delimiter < 0x7F)
    out += printf_string(" (%c)", settings.field_delimiter);
  out += "\n";
  if (type.framing == record_framing::fixed_until_end_byte)
    out += printf_string("  end byte: %u\n", settings.eof_char);
  if (settings.file_type == kGP)
    out += printf_string("  record delimiter: %s; end marker: %s\n",
                         byte_list_text(settings.gp_record_delimiter).c_str(),
                         byte_list_text(settings.gp_end_marker).c_str());
  if (settings.file_type == kBT && settings.owner_name_length > 0)
    out += printf_string("  owner name: %s\n", settings.owner_name);
  if (marks.given(kStmtAlts)) out += "  collating file of ALTS loaded\n";
  // Uses the work-file character as the settings hold it now. A run without USER may change it
  // when it claims its set, and its files then carry another character.
  out += printf_string("  work files: %s (and ...X, ...Z)%s\n", name_work_file(settings, '1').data(),
                       marks.given(kStmtWork) ? "" : ", in the current directory");
  if (marks.given(kStmtPaus)) out += "  diskette prompt before the output file is created (PAUS)\n";
  if (settings.write_mem_files) out += "  count and status also go to ZULCOUNT.MEM and ZULSTAT.MEM\n";
  // The same test fills output_rewritten_at_end of the reading, so the text and the flag agree.
  if (output_rewritten_at_end(settings))
    out += "  the record count is written into the output's header at the end\n";
}

// Every statement as written, with the keyword it was read as.
void describe_statements(const sort_request& request, statement_trace& trace, std::string& out) {
  if (trace.empty()) {
    out += "No statements: the defaults hold.\n";
    return;
  }
  out += "Statements as read:\n";
  size_t width = 0;
  // A parenthesis that closes a statement belongs to it, though the
  // statement may end before it (FILE (TXT) ends behind TXT).
  for (statement_span& span : trace) {
    // The bound is checked before the character is read, so a statement at the very end of the
    // text does not read past it. The loop takes several closing parentheses in a row and changes
    // the span itself, so the width and the printing below both see the longer length.
    while (span.start + span.length < request.control_length &&
           request.control_statements[span.start + span.length] == ')')
      ++span.length;
  }
  for (const statement_span& span : trace) width = span.length > width ? span.length : width;
  // The cap limits only the padding: a statement of 60 characters is still printed in full and
  // pushes its "read as" to the right.
  if (width > 40) width = 40;
  for (const statement_span& span : trace) {
    std::string written(request.control_statements + span.start, span.length);
    // Each line break or tab becomes one blank, which keeps a statement on one line and its length
    // equal to the width measured above.
    for (char& c : written)
      if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    // A negative keyword marks a span that was not recognised as a statement; it must not reach
    // the keyword lookup.
    const char* as = span.keyword >= 0 ? keyword_name(keywords::statements, span.keyword) : "no statement";
    out += printf_string("  %-*s  read as %s\n", static_cast<int>(width), written.c_str(), as);
  }
}

// What the settings of a parsed run say, one fact a line.
void describe(const run_settings& settings, const run_options& options, std::string& out) {
  // Each part appends to the same text, so the order of these calls is the order of the
  // explanation.
  describe_file_type(settings, options, out);
  describe_order(settings, out);
  describe_selection(settings, out);
  describe_output_records(settings, options, out);
  describe_settings(settings, out);
}

}  // namespace

// The upper bound for the numbers that statement_name can name.
uint8_t highest_mark() { return kMarkCount; }

const char* statement_name(uint16_t number) {
  // Marks from the base up to kMarkCount stand for file types, and subtracting the base gives the
  // type's value. They are settled first, so the search below sees only statement numbers.
  if (number >= kFileTypeMarkBase && number <= kMarkCount)
    return keyword_name(keywords::file_types, number - kFileTypeMarkBase);
  // FILE sets the mark of its file type, MERG the mark of SORT (the number
  // in its place is spare).
  for (const keyword& entry : keywords::statements)
    if (entry.value != kKwFile && entry.value != kKwMerg &&
        statement_mark(static_cast<statement_keyword>(entry.value)) == number)
      return entry.name;
  // A number without a statement gives an empty text, not null, so the result can be printed as it
  // is.
  return "";
}

statement_reading explain_statements(dos::services& services, const run_options& options,
                                     const char* input_spec, const char* output_name,
                                     const char* control_statements) {
  const sort_request request = make_request(input_spec, output_name, control_statements, nullptr, nullptr);
  auto st = std::make_unique<engine_state>(services, options);
  statement_reading reading;
  // When the set-up fails, only the code is returned: nothing has been parsed, so the text stays
  // empty.
  if (!init_run(*st)) {
    reading.status = st->status.code;
    return reading;
  }
  const run_context run = st->context(request);
  statement_trace trace;
  // A read-only view of the settings that the parse below fills, not a copy; it is valid only
  // while st lives.
  const run_settings& settings = st->settings;
  // The output name is checked only after a successful parse, so the status keeps the parse
  // failure and the check does not work on half-filled settings.
  const bool parsed = parse_statements(run, st->settings, st->status, &trace);
  if (parsed) check_output_name(run, settings, st->status);
  reading.status = st->status.code;
  reading.failure = st->status.facts;
  reading.output_rewritten_at_end = output_rewritten_at_end(settings);

  std::string& out = reading.text;
  // The statements are listed even after a failure, to show how those in the trace were read. This
  // runs before the status test for that reason.
  describe_statements(request, trace, out);
  // After a failure the settings may be incomplete, so they are not described; the caller gets the
  // list, the code and the facts.
  if (reading.status != 0) return reading;
  describe(settings, options, out);
  return reading;
}

}  // namespace engine
