// How a competition file's header places the bytes that its first run
// reads, and the first run's text for a layout that is not the fixed one.
#include "app/first_run_layout.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/competition_header.h"
#include "platform/posix_dos.h"
#include "tests/support/test_support.h"

namespace {

using evaluation::competition_header;
using evaluation::field_descriptor;
using evaluation::first_run_layout;

// The sample's fields, as make_season writes them.
std::vector<field_descriptor> sample_fields() {
  return {{"NAME", 'C', 25},  {"JAHRGANG", 'N', 4}, {"GESCHL", 'C', 1}, {"VEREIN", 'C', 25},
          {"WKNR", 'N', 2},   {"STARTNR", 'N', 4},  {"DATUM", 'D', 8},  {"ORT", 'C', 18},
          {"PUNKTE", 'N', 3}, {"WERTUNG", 'C', 1},  {"DISZ1", 'N', 3},  {"DISZ2", 'N', 3},
          {"DISZ3", 'N', 3},  {"DISZ4", 'N', 3},    {"DISZ5", 'N', 3},  {"DISZ6", 'N', 3},
          {"DISZ7", 'N', 3},  {"DISZ8", 'N', 3},    {"PLATZ", 'N', 3},  {"RIEGE", 'C', 2},
          {"KLASSE", 'C', 3}, {"GEPRUEFT", 'L', 1}, {"AK", 'C', 3},     {"LIZENZ", 'C', 6},
          {"STATUS", 'C', 2}, {"NATION", 'C', 2}};
}

// The header of a file whose descriptors are read and add up.
competition_header with_fields(std::vector<field_descriptor> fields) {
  competition_header header;
  header.header_read = true;
  header.header_length = static_cast<uint16_t>(32 + 32 * fields.size() + 1);
  header.record_length = 1;
  for (const auto& f : fields) header.record_length = static_cast<uint16_t>(header.record_length + f.length);
  header.fields_read = true;
  header.fields = std::move(fields);
  return header;
}

first_run_layout layout_for(std::vector<field_descriptor> fields) {
  const competition_header header = with_fields(std::move(fields));
  return evaluation::plan_first_run(&header);
}

// The fields with one changed as given (a length of 0 leaves it out).
std::vector<field_descriptor> changed(std::vector<field_descriptor> fields, const std::string& name,
                                      field_descriptor to) {
  const auto at = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.name == name; });
  EXPECT_NE(at, fields.end()) << name;
  if (to.length == 0) fields.erase(at);
  else *at = to;
  return fields;
}

TEST(FirstRunLayout, WithoutUsableDescriptorsTheFixedPlacesAreReadInTheStatedRecords) {
  const struct {
    uint16_t header_length, record_length;
    bool unterminated;
    uint16_t bypass, record;  // of the run
    const char* note;         // "" for none; else a part of it
    const char* refusal;      // "" for none
  } cases[] = {
      {866, 138, false, 866, 138, "", ""},
      {865, 138, false, 865, 138, "", ""},
      {1200, 138, true, 1200, 138, "", ""},
      {866, 140, false, 866, 140, "not used (its field descriptors could not be read); its 140-byte records",
       ""},
      {866, 92, true, 866, 92, "have no end (0Dh) within its 866 header bytes); its 92-byte", ""},
      {866, 91, false, 0, 0, "",
       "its records are 91 bytes long, shorter than the 92 bytes the first run reads"},
      {866, 0, false, 0, 0, "", "its records are 0 bytes long"},
      // A header length that no dBASE header has: the fixed layout whole.
      {64, 138, false, 866, 138, "its header length 64 cannot hold a dBASE header", ""},
      {0, 7, false, 866, 138, "its header length 0 cannot hold", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.header_length) + "/" + std::to_string(c.record_length));
    competition_header header;
    header.header_read = true;
    header.header_length = c.header_length;
    header.record_length = c.record_length;
    header.fields_unterminated = c.unterminated;
    const first_run_layout layout = evaluation::plan_first_run(&header);
    EXPECT_EQ(layout.refused, *c.refusal != '\0');
    EXPECT_NE(layout.reason.find(c.refusal), std::string::npos) << layout.reason;
    if (layout.refused) continue;
    EXPECT_EQ(layout.bypass, c.bypass);
    EXPECT_EQ(layout.record_length, c.record);
    EXPECT_EQ(layout.fields, first_run_layout::fixed_places());
    if (*c.note == '\0') {
      EXPECT_EQ(layout.note, "");
    } else {
      EXPECT_NE(layout.note.find(c.note), std::string::npos) << layout.note;
    }
  }
  // A file without a header runs the fixed layout and says nothing.
  competition_header none;
  const competition_header* no_headers[] = {nullptr, &none};
  for (const competition_header* header : no_headers) {
    const first_run_layout layout = evaluation::plan_first_run(header);
    EXPECT_TRUE(layout.designed());
    EXPECT_EQ(layout.bypass, 866);
    EXPECT_EQ(layout.note, "");
  }
}

TEST(FirstRunLayout, TheSixFieldsAreReadWhereTheyStandWhenAllAreNamed) {
  // The sample's layout is the fixed one.
  const first_run_layout sample = layout_for(sample_fields());
  EXPECT_FALSE(sample.refused) << sample.reason;
  EXPECT_TRUE(sample.designed());
  EXPECT_EQ(sample.bypass, 865);
  EXPECT_EQ(sample.note, "");
  // Either case, and C for N of the same width: the same bytes.
  std::vector<field_descriptor> fields = changed(sample_fields(), "NAME", {"name", 'C', 25});
  fields = changed(fields, "JAHRGANG", {"Jahrgang", 'C', 4});
  fields = changed(fields, "PUNKTE", {"PUNKTE", 'C', 3});
  EXPECT_TRUE(layout_for(fields).designed());
  // A field of 10 bytes in front and ORT moved to the end.
  fields = sample_fields();
  fields.insert(fields.begin(), {"VORNAME", 'C', 10});
  const auto ort = std::find_if(fields.begin(), fields.end(), [](const auto& f) { return f.name == "ORT"; });
  const field_descriptor place = *ort;
  fields.erase(ort);
  fields.push_back(place);
  const first_run_layout moved = layout_for(fields);
  ASSERT_FALSE(moved.refused) << moved.reason;
  EXPECT_FALSE(moved.designed());
  EXPECT_EQ(moved.note, "");
  EXPECT_EQ(moved.record_length, 148);
  const uint16_t positions[] = {12, 37, 42, 148 - 18 + 1, 81, 84};
  for (unsigned f = 0; f < evaluation::kFieldsRead; ++f)
    EXPECT_EQ(moved.fields[f].position, positions[f]) << evaluation::field_name(f);
}

TEST(FirstRunLayout, NarrowFieldsArePaddedAndWideOnesReadTheirFixedWidth) {
  // As a spreadsheet program fits fields to their longest value.
  const std::vector<field_descriptor> fitted = {
      {"NAME", 'C', 17},  {"JAHRGANG", 'N', 4}, {"VEREIN", 'C', 22},   {"ORT", 'C', 8},
      {"PUNKTE", 'N', 2}, {"WERTUNG", 'C', 1},  {"BEMERKUNG", 'C', 44}};
  const first_run_layout layout = layout_for(fitted);
  ASSERT_FALSE(layout.refused);
  EXPECT_EQ(layout.record_length, 99);
  EXPECT_FALSE(layout.has_spare());
  const auto& name = layout.fields[evaluation::name_field];
  EXPECT_EQ(name.byte_at(0), 2);
  EXPECT_EQ(name.byte_at(16), 18);
  EXPECT_EQ(name.byte_at(17), 0);  // padding at the right of a text
  const auto& points = layout.fields[evaluation::points_field];
  EXPECT_EQ(points.position, 53);
  EXPECT_EQ(points.byte_at(0), 0);  // padding at the left of a number
  EXPECT_EQ(points.byte_at(1), 53);
  EXPECT_EQ(points.byte_at(2), 54);
  // Wider: a text keeps its first bytes, a number its last.
  const first_run_layout wide =
      layout_for(changed(changed(sample_fields(), "NAME", {"NAME", 'C', 30}), "PUNKTE", {"PUNKTE", 'N', 5}));
  ASSERT_FALSE(wide.refused);
  EXPECT_TRUE(wide.has_spare());
  const auto& wide_name = wide.fields[evaluation::name_field];
  EXPECT_EQ(wide_name.byte_at(24), 26);
  EXPECT_EQ(wide_name.spare(), 5u);
  EXPECT_EQ(wide_name.spare_position(), 27);
  const auto& wide_points = wide.fields[evaluation::points_field];
  EXPECT_EQ(wide_points.position, 94);
  EXPECT_EQ(wide_points.byte_at(0), 96);
  EXPECT_EQ(wide_points.spare_position(), 94);
  EXPECT_EQ(wide_points.spare(), 2u);
}

TEST(FirstRunLayout, DescriptorsThatCannotPlaceTheFieldsLeaveTheFixedPlaces) {
  std::vector<field_descriptor> renamed = sample_fields();
  const struct {
    const char* from;
    const char* to;
  } renames[] = {{"NAME", "NACHNAME"}, {"JAHRGANG", "GEBJAHR"}, {"VEREIN", "CLUB"}};
  for (const auto& r : renames) {
    const auto at =
        std::find_if(renamed.begin(), renamed.end(), [&](const auto& f) { return f.name == r.from; });
    at->name = r.to;
  }
  std::vector<field_descriptor> reordered = renamed;
  std::reverse(reordered.begin(), reordered.end());
  const struct {
    const char* what;
    std::vector<field_descriptor> fields;
    int record_length_change;
    const char* note;  // "": none
  } cases[] = {
      // Other names at the fixed places say nothing: the run is the fixed one.
      {"renamed", renamed, 0, ""},
      {"another type", changed(sample_fields(), "WERTUNG", {"WERTUNG", 'L', 1}), 0, ""},
      {"renamed elsewhere", reordered, 0,
       "not used (it has no fields NAME, JAHRGANG and VEREIN); its 138-byte records are read at the fixed "
       "positions, where its fields do not stand"},
      {"no ORT, longer records", changed(sample_fields(), "ORT", {"STADT", 'C', 20}), 2,
       "not used (it has no field ORT); its 140-byte records are read at the fixed positions"},
      {"lengths that do not add up", sample_fields(), 1,
       "not used (its fields make 138 bytes, not its record length 139); its 139-byte records"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    competition_header header = with_fields(c.fields);
    if (std::string(c.what) == "lengths that do not add up")
      header.record_length = static_cast<uint16_t>(header.record_length + 1);
    EXPECT_EQ(header.record_length, 138 + c.record_length_change);
    const first_run_layout layout = evaluation::plan_first_run(&header);
    ASSERT_FALSE(layout.refused) << layout.reason;
    EXPECT_EQ(layout.fields, first_run_layout::fixed_places());
    EXPECT_EQ(layout.record_length, header.record_length);
    if (*c.note == '\0') {
      EXPECT_EQ(layout.note, "");
    } else {
      EXPECT_NE(layout.note.find(c.note), std::string::npos) << layout.note;
    }
  }
  // Records too short for the fixed places, with names not found.
  const first_run_layout short_records =
      layout_for({{"NACHNAME", 'C', 25}, {"JAHR", 'N', 4}, {"KLUB", 'C', 25}, {"PKT", 'N', 3}});
  EXPECT_TRUE(short_records.refused);
  EXPECT_EQ(
      short_records.reason,
      "its records are 58 bytes long, shorter than the 92 bytes the first run reads, and it has no fields "
      "NAME, JAHRGANG, VEREIN, ORT, PUNKTE and WERTUNG");
}

TEST(FirstRunLayout, TheRunsTextTakesEveryByteFromWhereTheLayoutPutsIt) {
  const std::vector<field_descriptor> fitted = {
      {"NAME", 'C', 17},  {"JAHRGANG", 'N', 4}, {"VEREIN", 'C', 22},   {"ORT", 'C', 8},
      {"PUNKTE", 'N', 2}, {"WERTUNG", 'C', 1},  {"BEMERKUNG", 'C', 44}};
  const struct {
    const char* what;
    first_run_layout layout;
    const char* text;
  } cases[] = {
      // The fixed layout comes out as the fixed run's keys and items.
      {"fixed", layout_for(sample_fields()),
       "FILETYPE (FIX, 138) B(865,D) OMIT (1,1,C,EQ,\"*\") S(26,4,C,D,88,4,C,D) OUTREC (1,25,\" \",32,25,"
       "\"Wk.07  Jg.\",27,4,\"  \",89,4,\" Punkte\",CRLF)"},
      // NAME's 25th byte and ORT's 18th are padding: they leave the keys;
      // the padding of NAME, VEREIN and PUNKTE joins the literals.
      {"fitted", layout_for(fitted),
       "FILETYPE (FIX, 99) B(257,D) OMIT (1,1,C,EQ,\"*\") S(19,3,C,D,53,2,C,D) OUTREC (1,18,\"        "
       "\",23,22,"
       "\"   Wk.07  Jg.\",19,4,\"   \",53,3,\" Punkte\",CRLF)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.layout.refused);
    EXPECT_EQ(evaluation::first_run_statements(c.layout, 7), c.text);
  }
  // A layout whose key bytes are all padding sorts by nothing.
  first_run_layout blank_keys = layout_for(fitted);
  blank_keys.fields[evaluation::year_field].length = 0;
  blank_keys.fields[evaluation::points_field].length = 0;
  EXPECT_EQ(evaluation::first_run_statements(blank_keys, 3).find(" S("), std::string::npos);
}

// A dBASE file of the given fields and records (values by field name;
// C left-aligned, N right-aligned, missing values blank), its header
// read back as the evaluation reads it.
struct made_file {
  std::string bytes;
  competition_header header;
};

bool same_letters(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::toupper(x) == std::toupper(y); });
}

made_file dbase_file(const std::vector<field_descriptor>& fields,
                     const std::vector<std::vector<std::pair<std::string, std::string>>>& records) {
  made_file made;
  made.header = with_fields(fields);
  std::string& b = made.bytes;
  b.assign(32, '\0');
  b[0] = '\x03';
  const auto word = [&](size_t at, size_t value) {
    b[at] = static_cast<char>(value & 0xFF);
    b[at + 1] = static_cast<char>(value >> 8 & 0xFF);
  };
  word(4, records.size());
  word(8, made.header.header_length);
  word(10, made.header.record_length);
  for (const field_descriptor& f : fields) {
    std::string d(32, '\0');
    d.replace(0, f.name.size(), f.name);
    d[11] = f.type;
    d[16] = static_cast<char>(f.length);
    b += d;
  }
  b += '\x0D';
  for (const auto& values : records) {
    b += ' ';
    for (const field_descriptor& f : fields) {
      std::string value;
      for (const auto& [name, v] : values)
        if (same_letters(name, f.name)) value = v;
      const std::string pad(f.length - value.size(), ' ');
      b += f.type == 'N' ? pad + value : value + pad;
    }
  }
  b += '\x1A';
  made.header.record_count = static_cast<uint32_t>(records.size());
  return made;
}

class FirstRunOutput : public testing_support::ScratchDir {};

TEST_F(FirstRunOutput, FittedFieldsGiveTheLinesOfTheFixedWidths) {
  // The fixed layout: the six fields at their places, filler between.
  const std::vector<field_descriptor> fixed = {{"NAME", 'C', 25},   {"JAHRGANG", 'N', 4}, {"G", 'C', 1},
                                               {"VEREIN", 'C', 25}, {"F", 'C', 14},       {"ORT", 'C', 18},
                                               {"PUNKTE", 'N', 3},  {"WERTUNG", 'C', 1},  {"REST", 'C', 46}};
  // The same values in fields fitted to them (all points below 100), in
  // another order.
  const std::vector<field_descriptor> fitted = {{"wertung", 'C', 1}, {"Punkte", 'N', 2},
                                                {"ORT", 'C', 5},     {"VEREIN", 'C', 9},
                                                {"NAME", 'C', 12},   {"JAHRGANG", 'N', 4}};
  // Ties on the year's first digits are ordered by the points.
  const std::vector<std::vector<std::pair<std::string, std::string>>> records = {
      {{"NAME", "Ott, Ida"}, {"JAHRGANG", "1994"}, {"VEREIN", "TSV"}, {"ORT", "Ulm"}, {"PUNKTE", "7"}},
      {{"NAME", "Kurz, Bo"},
       {"JAHRGANG", "1996"},
       {"VEREIN", "SC Weiden"},
       {"ORT", "Aalen"},
       {"PUNKTE", "88"}},
      {{"NAME", "Lang, Eva"}, {"VEREIN", "TSV"}, {"ORT", "Ulm"}, {"PUNKTE", "91"}, {"WERTUNG", "x"}},
      {{"NAME", "Wolf, Anna"}, {"JAHRGANG", "1995"}, {"VEREIN", "LG Au"}, {"ORT", "Ulm"}, {"PUNKTE", "64"}},
      {{"NAME", "Roth, Kai"}, {"JAHRGANG", "1993"}, {"VEREIN", "TSV"}, {"ORT", "Ulm"}},
      {{"NAME", "Schulz, Lena"},
       {"JAHRGANG", "1994"},
       {"VEREIN", "SC Weiden"},
       {"ORT", "Aalen"},
       {"PUNKTE", "9"}},
  };
  std::vector<std::string> outputs;
  for (const auto* fields : {&fixed, &fitted}) {
    made_file made = dbase_file(*fields, records);
    testing_support::write_file("WKN3.dbf", made.bytes);
    dos::posix_services services;
    competition_header read;
    ASSERT_TRUE(evaluation::read_competition_header(services, "WKN3.dbf", read));
    const first_run_layout layout = evaluation::plan_first_run(&read);
    ASSERT_FALSE(layout.refused) << layout.reason;
    EXPECT_EQ(layout.designed(), fields == &fixed);
    const testing_support::run_result r =
        testing_support::sort_run("WKN3.dbf", "S3.t", evaluation::first_run_statements(layout, 3));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.count, static_cast<int16_t>(records.size()));
    outputs.push_back(testing_support::read_file("S3.t"));
  }
  EXPECT_EQ(outputs[1], outputs[0]);
  EXPECT_EQ(outputs[0].substr(0, 80),
            " Kurz, Bo                 SC Weiden                Wk.03  Jg.1996   88  Punkte\r\n");
}

}  // namespace
