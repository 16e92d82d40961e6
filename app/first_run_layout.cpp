/*
 * Decides where the first run finds its six fields in a competition file's records and writes that
 * decision as the text of its sort statements. plan_first_run() uses the file's own descriptors
 * when their lengths add up to the record length and all six names are there as text or number;
 * otherwise it keeps the fixed places, or refuses records too short for them.
 * first_run_statements() then lists the wanted key and line bytes one by one as pieces, and
 * items_of() joins neighbours into items.
 */
#include "app/first_run_layout.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "app/result_line.h"

namespace evaluation {

namespace {

struct fixed_field {
  const char* name;
  uint16_t position;
  uint8_t width;
  bool numeric;
};

// The longest literal of an output item that a run takes.
constexpr size_t kLongestLiteral = 15;

// Positions are 1-based and count the deletion mark as byte 1, so NAME fills bytes 2 to 26 and
// JAHRGANG 27 to 30. The order is that of the field indexes (name_field, place_field and so on).
// Names must be in capitals, since same_name() raises only the file's side.
constexpr fixed_field kFixed[kFieldsRead] = {
    {"NAME", 2, 25, false}, {"JAHRGANG", 27, 4, true}, {"VEREIN", 32, 25, false},
    {"ORT", 71, 18, false}, {"PUNKTE", 89, 3, true},   {"WERTUNG", 92, 1, false},
};

// Both must also end together: "Name" matches NAME, "NAMEN" does not.
bool same_name(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return i == a.size() && b[i] == '\0';
}

bool text_or_number(char type) { return type == 'C' || type == 'N'; }

std::string field_text(char type, unsigned length) {
  const std::string shown = std::isprint(static_cast<unsigned char>(type)) ? std::string(1, type) : "?";
  return shown + "(" + std::to_string(length) + ")";
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i)
    out += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return out;
}

struct placed_field {
  const field_descriptor* descriptor = nullptr;
  uint16_t position = 0;
};

// The first field of each fixed name, with its 1-based position.
std::array<placed_field, kFieldsRead> find_fields(const std::vector<field_descriptor>& fields) {
  // The entries point into the caller's vector, which must outlive them.
  std::array<placed_field, kFieldsRead> found{};
  size_t position = 2;  // behind the deletion mark
  for (const field_descriptor& field : fields) {
    for (unsigned f = 0; f < kFieldsRead; ++f)
      if (!found[f].descriptor && same_name(field.name, kFixed[f].name))
        found[f] = {&field, static_cast<uint16_t>(position)};
    position += field.length;
  }
  return found;
}

// True when the descriptors put a field boundary on every edge of the
// fixed places: a field of the fixed width at each place, and for ORT, of
// which one byte is read, a field that ends where ORT ends.
bool boundaries_agree(const std::vector<field_descriptor>& fields) {
  unsigned agreeing = 0;
  size_t position = 2;
  for (const field_descriptor& field : fields) {
    for (unsigned f = 0; f < kFieldsRead; ++f) {
      const fixed_field& fixed = kFixed[f];
      const size_t end = position + field.length;
      const size_t fixed_end = size_t{fixed.position} + fixed.width;
      // ORT's place ends before byte 89, so a field from 60 with length 29 agrees as well as one
      // from 71 with length 18. The second condition keeps out a field of length 0 at 89, which
      // ends there without holding byte 88.
      if (f == place_field ? end == fixed_end && position <= fixed_end - 1
                           : position == fixed.position && field.length == fixed.width)
        ++agreeing;
    }
    position += field.length;
  }
  // No two fields can meet the same place, so six matches mean that all six places are met.
  return agreeing == kFieldsRead;
}

// Why the descriptors cannot place the six fields; empty when they can.
std::string why_not_placed(const std::array<placed_field, kFieldsRead>& found) {
  std::vector<std::string> missing;
  std::vector<std::string> other_type;
  for (unsigned f = 0; f < kFieldsRead; ++f) {
    if (!found[f].descriptor) missing.push_back(kFixed[f].name);
    else if (!text_or_number(found[f].descriptor->type))
      other_type.push_back(std::string(kFixed[f].name) + " is " +
                           field_text(found[f].descriptor->type, found[f].descriptor->length));
  }
  if (!missing.empty())
    return (missing.size() == 1 ? "it has no field " : "it has no fields ") + joined(missing);
  if (!other_type.empty()) return "its field " + joined(other_type) + ", neither text (C) nor a number (N)";
  return "";
}

// One byte of the first run's line or key: a record position, or a
// literal character (position 0).
struct piece {
  uint16_t position;
  char literal;
};

void add_field(std::vector<piece>& pieces, const field_place& place, unsigned from, unsigned count) {
  for (unsigned k = from; k < from + count; ++k) pieces.push_back({place.byte_at(k), ' '});
}

void add_text(std::vector<piece>& pieces, const std::string& text) {
  for (const char c : text) pieces.push_back({0, c});
}

// The items of runs of adjacent positions and of literal characters (a
// literal item holds at most 15 of them).
std::string items_of(const std::vector<piece>& pieces, bool literals) {
  // Positions 2, 3, 4 and two blanks become 2,3,"  " in a line. For keys, literal pieces are
  // dropped, as a byte that is the same in every record cannot change the order, and each run of
  // positions gets ",C,D" behind it.
  std::string out;
  for (size_t i = 0; i < pieces.size();) {
    size_t j = i + 1;
    if (pieces[i].position == 0) {
      std::string text(1, pieces[i].literal);
      while (j < pieces.size() && pieces[j].position == 0 && text.size() < kLongestLiteral)
        text += pieces[j++].literal;
      if (literals) out.append(out.empty() ? "\"" : ",\"").append(text).append("\"");
    } else {
      while (j < pieces.size() && pieces[j].position == pieces[j - 1].position + 1) ++j;
      out.append(out.empty() ? "" : ",").append(std::to_string(pieces[i].position)).append(",");
      out.append(std::to_string(j - i));
      if (!literals) out += ",C,D";
    }
    i = j;
  }
  return out;
}

}  // namespace

// Maps byte k of the fixed width to a record position, or to 0 where the field has no such byte,
// which add_field() turns into a blank. A right-aligned field of length 2 read at width 3 gives 0
// for k = 0, then its two bytes; one of length 5 gives its last three. A left-aligned field gives
// its first bytes and blanks behind them.
uint16_t field_place::byte_at(unsigned k) const {
  const int offset = right_aligned ? static_cast<int>(k) + length - width : static_cast<int>(k);
  if (offset < 0 || offset >= length) return 0;
  return static_cast<uint16_t>(position + offset);
}

std::array<field_place, kFieldsRead> first_run_layout::fixed_places() {
  std::array<field_place, kFieldsRead> places{};
  for (unsigned f = 0; f < kFieldsRead; ++f)
    places[f] = {kFixed[f].position, kFixed[f].width, kFixed[f].width, kFixed[f].numeric};
  return places;
}

// Alignment is not compared: where length equals width, byte_at() gives the same positions either
// way.
bool first_run_layout::designed() const {
  if (record_length != kDesignedRecordLength) return false;
  for (unsigned f = 0; f < kFieldsRead; ++f)
    if (fields[f].position != kFixed[f].position || fields[f].length != kFixed[f].width) return false;
  return true;
}

bool first_run_layout::has_spare() const {
  for (const field_place& place : fields)
    if (place.spare() > 0) return true;
  return false;
}

const char* field_name(unsigned field) { return field < kFieldsRead ? kFixed[field].name : ""; }

first_run_layout plan_first_run(const competition_header* header) {
  first_run_layout layout;
  if (!header || !header->header_read) return layout;
  const std::string header_text = std::to_string(header->header_length);
  if (header->header_length < kSmallestHeaderLength) {
    layout.note = "its header length " + header_text +
                  " cannot hold a dBASE header; it is read as 866 header bytes and records of 138 bytes";
    return layout;
  }
  layout.bypass = header->header_length;
  layout.record_length = header->record_length;
  const std::string record_text = std::to_string(header->record_length);

  std::string unused;
  bool contradicting = false;
  if (header->fields_unterminated) {
    unused = "its field descriptors have no end (0Dh) within its " + header_text + " header bytes";
  } else if (!header->fields_read) {
    unused = "its field descriptors could not be read";
  } else {
    // Starts at 1 for the deletion mark, which has no descriptor: fields of 137 bytes in all fit a
    // record length of 138.
    size_t end = 1;
    for (const field_descriptor& field : header->fields) end += field.length;
    if (end != header->record_length) {
      unused = "its fields make " + std::to_string(end) + " bytes, not its record length " + record_text;
    } else {
      const auto found = find_fields(header->fields);
      unused = why_not_placed(found);
      if (unused.empty()) {
        for (unsigned f = 0; f < kFieldsRead; ++f)
          layout.fields[f] = {found[f].position, found[f].descriptor->length, kFixed[f].width,
                              found[f].descriptor->type == 'N'};
        return layout;
      }
      // Reached only when the lengths add up but a name or type does not fit, so the descriptors
      // are still good enough to compare with the fixed places.
      contradicting = !boundaries_agree(header->fields);
    }
  }

  // The fixed places, in records of the stated length.
  if (header->record_length < kLastByteRead) {
    layout.refused = true;
    layout.reason = "its records are " + record_text + " bytes long, shorter than the " +
                    std::to_string(kLastByteRead) + " bytes the first run reads, and " + unused;
    return layout;
  }
  // Records of the designed length get no note for unusable descriptors unless their field
  // boundaries contradict the fixed places.
  if (header->record_length != kDesignedRecordLength || contradicting)
    layout.note = "its field descriptors are not used (" + unused + "); its " + record_text +
                  "-byte records are read at the fixed positions" +
                  (contradicting ? ", where its fields do not stand" : "");
  return layout;
}

std::string first_run_statements(const first_run_layout& layout, int competition) {
  const auto& at = layout.fields;
  // The key bytes are NAME's last, the first three of the year, ORT's last and the three of
  // PUNKTE. At the fixed places these are 26, 27 to 29, 88 and 89 to 91, which items_of() joins
  // across fields into 26,4,C,D,88,4,C,D.
  std::vector<piece> keys;
  add_field(keys, at[name_field], 24, 1);
  add_field(keys, at[year_field], 0, 3);
  add_field(keys, at[place_field], 17, 1);
  add_field(keys, at[points_field], 0, 3);
  // The line's columns (result_line.h): the deletion mark and NAME, the
  // club, the label, the year, PUNKTE and WERTUNG, with the texts between.
  namespace columns = result_line;
  std::vector<piece> line;
  // The mark takes the first byte of the name column, hence the width less one for NAME below;
  // WERTUNG likewise takes the last byte of the points column.
  line.push_back({1, ' '});  // the deletion mark
  add_field(line, at[name_field], 0, columns::kName.width - 1u);
  add_text(line, columns::kAfterName);
  add_field(line, at[club_field], 0, columns::kClub.width);
  add_text(line, columns::label_text(competition));
  add_field(line, at[year_field], 0, columns::kYear.width);
  add_text(line, columns::kAfterYear);
  add_field(line, at[points_field], 0, columns::kPoints.width - 1u);
  add_field(line, at[rating_field], 0, 1);
  add_text(line, columns::kAfterPoints);

  const std::string key_items = items_of(keys, false);
  std::string text = "FILETYPE (FIX, " + std::to_string(layout.record_length) + ") B(" +
                     std::to_string(layout.bypass) + ",D) OMIT (1,1,C,EQ,\"*\")";
  // When no key byte exists in the record, the S() part is left out instead of being written
  // empty.
  if (!key_items.empty()) text += " S(" + key_items + ")";
  return text + " OUTREC (" + items_of(line, true) + ",CRLF)";
}

}  // namespace evaluation
