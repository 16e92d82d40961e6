// Competition files as other dBASE programs write them: another header
// length, another record layout, deleted records, names in the file's
// code page. The sample's own files are covered by the golden tests.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/faulty_dos.h"
#include "tests/app/season_fixture.h"

namespace {

using app_testing::between;
using app_testing::competition_file;
using app_testing::golden;
using app_testing::kCompetitions;
using app_testing::printable;
using app_testing::program_result;
using app_testing::split;
using testing_support::file_exists;
using testing_support::program;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::write_file;

// True for a well-formed UTF-8 text.
bool valid_utf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

// The place lines of a console or report that hold a text.
std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : split(text))
    if (line.find(part) != std::string::npos) found.push_back(line);
  return found;
}

class CompetitionFiles : public app_testing::SeasonDir {
 protected:
  void rewrite(int n, const std::string& bytes) { write_file(competition_file(n), bytes); }
  std::string original(int n) { return app_testing::sample_competition(n); }
};

TEST_F(CompetitionFiles, OtherHeaderLengthsOfTheSameRecordsGiveTheSameEvaluation) {
  // 865 is the standard header of these 26 fields; 1000 a header with
  // room behind its terminator.
  for (const uint16_t length : {uint16_t{865}, uint16_t{1000}}) {
    SCOPED_TRACE(length);
    for (const int n : kCompetitions) rewrite(n, app_testing::with_header_length(original(n), length));
    const program_result r = evaluate();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, golden("console.txt"));
    EXPECT_EQ(read_file("best.txt"), golden("best.txt"));
  }
  // The line files are those of the sample's own files, byte for byte.
  std::vector<std::string> lines;
  for (const int n : kCompetitions) lines.push_back(read_file(app_testing::line_file(n)));
  for (const int n : kCompetitions) rewrite(n, original(n));
  evaluate();
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(read_file(app_testing::line_file(kCompetitions[i])), lines[i]) << kCompetitions[i];
}

// Every record of the sample's file with `extra` bytes added at its end,
// the record length word set to match; the descriptors still add up to 138.
std::string with_longer_records(const std::string& dbf, size_t extra) {
  std::string out = dbf.substr(0, app_testing::kSampleHeader);
  app_testing::put_word(out, 10, static_cast<uint16_t>(app_testing::kSampleRecord + extra));
  for (size_t r = 0; r < app_testing::record_count(dbf); ++r)
    out += dbf.substr(app_testing::record_at(r), app_testing::kSampleRecord) + std::string(extra, '#');
  return out + "\x1A";
}

TEST_F(CompetitionFiles, RecordsOfAnotherLengthOrADamagedHeaderAreReadAtTheFixedPlaces) {
  const struct {
    const char* what;
    std::string bytes;
    const char* note;
  } cases[] = {
      // Records of 140 bytes are read as 140-byte records, every one of
      // them aligned.
      {"longer records", with_longer_records(original(7), 2),
       "evaluate: WKN7.dbf: its field descriptors are not used (its fields make 138 bytes, not its record "
       "length 140); its 140-byte records are read at the fixed positions\n"},
      {"no dBASE header length",
       [&] {
         std::string b = original(7);
         app_testing::put_word(b, 8, 40);
         return b;
       }(),
       "evaluate: WKN7.dbf: its header length 40 cannot hold a dBASE header; it is read as 866 header bytes "
       "and records of 138 bytes\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rewrite(7, c.bytes);
    const program_result r = evaluate();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, std::string(c.note) +
                         "evaluate: in short: warnings: WKN7.dbf read at the fixed positions\n"
                         "evaluate: best.txt is new\n");
    EXPECT_EQ(read_file("best.txt"), golden("best.txt"));
    EXPECT_EQ(read_file("WKN7.dbf"), c.bytes);
  }
  // Records that end before the last byte read, with no field named as
  // the run needs: refused, naming the file and why.
  std::string cut = original(7);
  app_testing::put_word(cut, 10, 91);
  cut.replace(32, 11, std::string("NACHNAME\0\0\0", 11));
  rewrite(7, cut);
  std::filesystem::remove("S7.t");
  const program_result r = evaluate();
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("\n1.Sortlauf      Wettkampf = 7     Anzahl Records = 0     Status Code    = -1\n"),
            std::string::npos);
  EXPECT_EQ(
      r.err,
      "evaluate: WKN7.dbf: its records are 91 bytes long, shorter than the 92 bytes the first run reads, "
      "and its fields make 138 bytes, not its record length 91; competition 7 gets no run\n"
      "evaluate: competition 7 is left out of sorted.w: its first run did not succeed\n"
      "evaluate: in short: left out: competition 7\n"
      "evaluate: best.txt is new\n");
  EXPECT_FALSE(file_exists("S7.t"));
  // The other nine competitions are ranked.
  EXPECT_NE(r.out.find("Jahrgang 1993"), std::string::npos);
}

TEST_F(CompetitionFiles, AFileCutShortOrEmptyIsRunAndItsLossSaid) {
  const std::string whole = original(9);
  const size_t records = app_testing::record_count(whole);
  const std::string stated = std::to_string(app_testing::dword_at(whole, 4));
  ASSERT_EQ(stated, std::to_string(records));
  const struct {
    const char* what;
    std::string bytes;
    int count;  // records the run writes
    std::string message;
    std::string summary;  // what the closing summary counts as left out
  } cases[] = {
      {"cut after 15 records", whole.substr(0, app_testing::record_at(15)), 15,
       "its header states " + stated + " records, but only 15 whole records are there",
       std::to_string(records - 15) + " records of WKN9.dbf"},
      {"cut inside a record", whole.substr(0, app_testing::record_at(15) + 60), 15,
       "its header states " + stated + " records, but only 15 whole records are there",
       std::to_string(records - 15) + " records of WKN9.dbf"},
      {"cut inside the header", whole.substr(0, 500), 0,
       "its header states " + stated + " records, but only 0 whole records are there",
       stated + " records of WKN9.dbf"},
      {"empty", "", 0, "the file is empty: it holds no header and no records", "WKN9.dbf (empty)"},
      {"20 bytes", whole.substr(0, 20), 0, "the file ends after 20 bytes, inside its header",
       "WKN9.dbf (cut short in its header)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rewrite(9, c.bytes);
    const program_result r = evaluate();
    EXPECT_EQ(r.code, 1);
    const std::string line = between(r.out, "\n1.Sortlauf      Wettkampf = 9 ", "\n");
    EXPECT_NE(line.find("Anzahl Records = " + std::to_string(c.count) + " "), std::string::npos) << line;
    EXPECT_NE(r.err.find("evaluate: WKN9.dbf: " + c.message + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("evaluate: in short: left out: " + c.summary + "\n"), std::string::npos) << r.err;
    EXPECT_EQ(read_file("WKN9.dbf"), c.bytes);
  }
  // The whole file says nothing.
  rewrite(9, whole);
  const program_result r = evaluate();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
}

TEST_F(CompetitionFiles, RecordsMarkedDeletedAreLeftOut) {
  std::string bytes = original(3);
  const size_t records = app_testing::record_count(bytes);
  // The first and the last record are deleted; the first one's athlete
  // has results elsewhere, the last one's name is unique here.
  app_testing::put_field(bytes, 0, 1, "*");
  app_testing::put_field(bytes, records - 1, 1, "*");
  app_testing::put_name(bytes, records - 1, "Geloescht, Gerda");
  rewrite(3, bytes);
  const std::string first_name = bytes.substr(app_testing::record_at(0) + 1, 24);
  const program_result r = evaluate("99");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("\n1.Sortlauf      Wettkampf = 3     Anzahl Records = " + std::to_string(records - 2) +
                       "     Status Code    = 0\n"),
            std::string::npos);
  const std::vector<std::string> lines = split(read_file("S3.t"));
  EXPECT_EQ(lines.size(), records - 2 + 1);
  for (const std::string& line : lines) {
    EXPECT_NE(line.rfind("*", 0), 0u) << line;
    EXPECT_EQ(line.find("Geloescht"), std::string::npos) << line;
  }
  EXPECT_EQ(r.out.find('*' + first_name), std::string::npos);
  EXPECT_EQ(r.out.find("Geloescht"), std::string::npos);
  EXPECT_EQ(read_file("WKN3.dbf"), bytes);
}

TEST_F(CompetitionFiles, NamesAndClubsAreShownInUtf8FromTheFilesCodePage) {
  // Competition 3 names no code page: the default CP850 (or the setting)
  // holds. Competition 7 says CP1252 in its language driver byte.
  std::string three = original(3);
  app_testing::put_name(three, 0, "Str\x9Bm, J\x84na");
  app_testing::put_field(three, 0, 32, "Sportfreunde S\201d      ");
  rewrite(3, three);
  std::string seven = original(7);
  seven[29] = '\x03';
  app_testing::put_name(seven, 0, "Gr\374n, \xC4nne");
  rewrite(7, seven);

  const program_result r = evaluate("99");
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(valid_utf8(r.out));
  const std::string best = read_file("best.txt");
  EXPECT_TRUE(valid_utf8(best));
  for (const std::string* text : {&r.out, &best}) {
    const std::vector<std::string> strom = lines_with(*text, "Strøm, Jäna");
    ASSERT_EQ(strom.size(), 1u) << printable(*text);
    EXPECT_NE(strom[0].find("Sportfreunde Süd"), std::string::npos) << strom[0];
    ASSERT_EQ(lines_with(*text, "Grün, Änne").size(), 1u);
    // The lines keep their width in characters.
    EXPECT_EQ(evaluation::character_count(strom[0]), 80u + (text == &best ? 1 : 0)) << strom[0];
  }
  // The line files keep the files' bytes.
  EXPECT_NE(read_file("S3.t").find(" Str\x9Bm, J\x84na"), std::string::npos);
  EXPECT_NE(read_file("S7.t").find(" Gr\374n, \xC4nne"), std::string::npos);

  // Language driver 7Dh: CP1255, whose converter holds a letter back for a
  // mark that may follow; a bad byte behind it does not cost the letter.
  std::string hebrew = original(3);
  hebrew[29] = '\x7D';
  app_testing::put_name(hebrew, 0, "Cohen, Dan\xE0\xFF");
  rewrite(3, hebrew);
  const program_result cohen = evaluate("99");
  EXPECT_EQ(cohen.code, 0);
  const std::string cohen_best = read_file("best.txt");
  for (const std::string* text : {&cohen.out, &cohen_best})
    EXPECT_EQ(lines_with(*text, "Cohen, Dan\u05D0\uFFFD").size(), 1u) << printable(*text);
  rewrite(3, three);

  // The setting changes the default page, not a page the file names.
  const program_result other = evaluate("99", "env EVALUATE_CODEPAGE=437");
  EXPECT_EQ(other.code, 0);
  EXPECT_EQ(lines_with(other.out, "Str¢m, Jäna").size(), 1u) << other.out;
  EXPECT_EQ(lines_with(other.out, "Grün, Änne").size(), 1u);
}

// Debian's python3-dbf, when it is installed.
std::string python_with_dbf() {
  int code = -1;
  run_command("/usr/bin/python3 -c 'import dbf' 2>/dev/null", &code);
  return code == 0 ? "/usr/bin/python3" : "";
}

TEST_F(CompetitionFiles, AFileWrittenByADbaseLibraryIsReadWithItsOwnHeader) {
  const std::string python = python_with_dbf();
  if (python.empty()) GTEST_SKIP() << "python3-dbf is not installed (apt-get install python3-dbf)";
  // The sample's 26 fields, written by the library in CP850, with a
  // deleted record and a blank year.
  write_file(
      "make.py",
      "import dbf\n"
      "spec = ('NAME C(25); JAHRGANG N(4,0); GESCHL C(1); VEREIN C(25); WKNR N(2,0); STARTNR N(4,0); '\n"
      "        'DATUM D; ORT C(18); PUNKTE N(3,0); WERTUNG C(1); DISZ1 N(3,0); DISZ2 N(3,0); DISZ3 N(3,0); "
      "'\n"
      "        'DISZ4 N(3,0); DISZ5 N(3,0); DISZ6 N(3,0); DISZ7 N(3,0); DISZ8 N(3,0); PLATZ N(3,0); '\n"
      "        'RIEGE C(2); KLASSE C(3); GEPRUEFT L; AK C(3); LIZENZ C(6); STATUS C(2); NATION C(2)')\n"
      "t = dbf.Table('WKN3.dbf', spec, codepage='cp850', dbf_type='db3')\n"
      "t.open(dbf.READ_WRITE)\n"
      "t.append({'name': 'Müller, Anna', 'jahrgang': 1995, 'verein': 'SC Bergheim', 'wknr': 3, 'punkte': "
      "90})\n"
      "t.append({'name': 'Weg, Nina', 'jahrgang': 1994, 'verein': 'SC Bergheim', 'wknr': 3, 'punkte': 70})\n"
      "t.append({'name': 'Groß, Lena', 'jahrgang': 2012, 'verein': 'TuS Wäldle', 'wknr': 3, 'punkte': 80})\n"
      "t.append({'name': 'Ohne, Jahr', 'verein': 'LG Rheintal', 'wknr': 3, 'punkte': 60})\n"
      "dbf.delete(t[1])\n"
      "t.close()\n");
  std::filesystem::remove("WKN3.dbf");
  int code = -1;
  run_command(python + " make.py", &code);
  ASSERT_EQ(code, 0);
  const std::string bytes = read_file("WKN3.dbf");
  ASSERT_GT(bytes.size(), 32u);
  // What the library writes: its header length and code page.
  ASSERT_EQ(app_testing::word_at(bytes, 8), 865);
  ASSERT_EQ(app_testing::word_at(bytes, 10), 138);
  ASSERT_EQ(bytes[29], '\x02');

  const program_result r = evaluate("99", "env EVALUATE_SEASON_YEAR=2020");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\n1.Sortlauf      Wettkampf = 3     Anzahl Records = 3     Status Code    = 0\n"),
            std::string::npos);
  const std::string best = read_file("best.txt");
  const auto line_of = [&](const std::string& name) {
    const std::vector<std::string> found = lines_with(best, name);
    return found.size() == 1 ? found[0] : "(" + std::to_string(found.size()) + " lines)";
  };
  EXPECT_NE(line_of(" Müller, Anna").find("Jg.95 SC Bergheim"), std::string::npos)
      << line_of(" Müller, Anna");
  EXPECT_NE(line_of(" Groß, Lena").find("Jg.12 TuS Wäldle"), std::string::npos) << line_of(" Groß, Lena");
  EXPECT_NE(line_of(" Ohne, Jahr").find("Jg.   LG Rheintal"), std::string::npos) << line_of(" Ohne, Jahr");
  EXPECT_EQ(best.find("Weg, Nina"), std::string::npos);
  EXPECT_EQ(best.find('*'), std::string::npos);
  EXPECT_EQ(r.out.find("Jg.-"), std::string::npos);
}

}  // namespace

namespace {

// Every competition file rewritten by python3-dbf with the fields laid out
// as `mode` says (see rewrite_fields.py).
bool rewrite_season(const std::string& python, const std::string& mode) {
  for (const int n : kCompetitions) {
    int code = -1;
    run_command(python + " " + testing_support::source_path("tests/app/rewrite_fields.py") + " " + mode +
                    " " + testing_support::source_path("examples/season/" + competition_file(n)) + " " +
                    competition_file(n),
                &code);
    if (code != 0) return false;
  }
  return true;
}

TEST_F(CompetitionFiles, TheSixFieldsUnderOtherNamesTypesOrWidthsGiveTheSampleEvaluation) {
  const std::string python = python_with_dbf();
  if (python.empty()) GTEST_SKIP() << "python3-dbf is not installed (apt-get install python3-dbf)";
  // The sample's own line files, byte for byte.
  evaluate();
  std::vector<std::string> lines;
  for (const int n : kCompetitions) lines.push_back(read_file(app_testing::line_file(n)));
  const struct {
    const char* mode;
    size_t record_length;  // of WKN3.dbf
  } cases[] = {
      {"reorder", 138}, {"extra", 162}, {"renamed", 138}, {"type", 138},
      {"width", 139},   {"wide", 146},  {"fitted", 117},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(rewrite_season(python, c.mode));
    // The files really differ from the sample's.
    const std::string dbf = read_file(competition_file(3));
    EXPECT_EQ(app_testing::word_at(dbf, 10), c.record_length);
    EXPECT_NE(dbf.substr(32, 96), original(3).substr(32, 96));
    const program_result r = evaluate();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, golden("console.txt"));
    EXPECT_EQ(read_file("best.txt"), golden("best.txt"));
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(read_file(app_testing::line_file(kCompetitions[i])), lines[i]) << kCompetitions[i];
  }
}

TEST_F(CompetitionFiles, AWideFieldWithTextBeyondItsWidthIsRefusedByName) {
  const std::string python = python_with_dbf();
  if (python.empty()) GTEST_SKIP() << "python3-dbf is not installed (apt-get install python3-dbf)";
  for (const int n : kCompetitions) std::filesystem::remove(app_testing::line_file(n));
  ASSERT_TRUE(rewrite_season(python, "toowide"));
  const program_result r = evaluate();
  EXPECT_EQ(r.code, 1);
  for (const int n : kCompetitions) {
    const std::string number = std::to_string(n);
    EXPECT_NE(r.out.find("\n1.Sortlauf      Wettkampf = " + number +
                         "     Anzahl Records = 0     Status Code    = -1"),
              std::string::npos)
        << n;
    EXPECT_NE(
        r.err.find("evaluate: WKN" + number +
                   ".dbf: its field VEREIN is 30 bytes wide, 5 more than the 25 that are read, and record 1 "
                   "holds text in them; competition " +
                   number + " gets no run\n"),
        std::string::npos)
        << r.err;
    EXPECT_FALSE(file_exists(app_testing::line_file(n))) << n;
  }
  // Wide fields whose records cannot be looked at are not read unchecked.
  ASSERT_TRUE(rewrite_season(python, "wide"));
  dos::faulty_services failing;
  failing.fail_nth(dos::service_call::read_large_at, 1);  // the look at WKN3.dbf
  const program_result unread = evaluate_on(failing);
  EXPECT_EQ(unread.code, 1);
  EXPECT_NE(unread.err.find("evaluate: WKN3.dbf: its records could not be read to see that its wide fields "
                            "hold no more than is read; competition 3 gets no run\n"),
            std::string::npos)
      << unread.err;
  EXPECT_NE(unread.out.find("\n1.Sortlauf      Wettkampf = 4     Anzahl Records = 30     Status Code    = 0"),
            std::string::npos);
}

TEST_F(CompetitionFiles, DescriptorsThatDoNotNameTheFieldsLeaveTheFixedPlacesWithANote) {
  const std::string python = python_with_dbf();
  if (python.empty()) GTEST_SKIP() << "python3-dbf is not installed (apt-get install python3-dbf)";
  // Without ORT the records are 120 bytes long: read at the fixed places,
  // whatever they hold there, and said once per file.
  ASSERT_TRUE(rewrite_season(python, "missing"));
  const program_result r = evaluate();
  std::string expected;
  std::string warnings;
  for (const int n : kCompetitions) {
    warnings += (warnings.empty() ? "" : ", ") + competition_file(n) + " read at the fixed positions";
    EXPECT_NE(r.out.find("\n1.Sortlauf      Wettkampf = " + std::to_string(n) + " "), std::string::npos);
    EXPECT_TRUE(file_exists(app_testing::line_file(n))) << n;
    expected +=
        "evaluate: WKN" + std::to_string(n) +
        ".dbf: its field descriptors are not used (it has no field ORT); its 120-byte records are read at "
        "the fixed positions, where its fields do not stand\n";
  }
  EXPECT_EQ(r.err, expected + "evaluate: in short: warnings: " + warnings + "\nevaluate: best.txt is new\n");
}

// UTF-8 names in the sample's file 3 (language driver 00h).
std::string with_utf8_names(std::string bytes) {
  app_testing::put_name(bytes, 0, "Sch\xC3\xBCtz, J\xC3\xB6rdis");
  app_testing::put_field(bytes, 0, 32,
                         "SC Gr\xC3\x9F"
                         "e M\xC3\xBChlen     ");
  return bytes;
}

TEST_F(CompetitionFiles, UnnamedCodePageOfUtf8TextIsReadAsUtf8) {
  std::string three = with_utf8_names(original(3));
  ASSERT_EQ(three[29], '\0');
  rewrite(3, three);
  const program_result r = evaluate("99");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  const std::string best = read_file("best.txt");
  for (const std::string* text : {&r.out, &best}) {
    const std::vector<std::string> found = lines_with(*text, "Schütz, Jördis");
    ASSERT_EQ(found.size(), 1u) << printable(*text);
    EXPECT_NE(found[0].find("SC Grße Mühlen"), std::string::npos) << found[0];
    EXPECT_EQ(evaluation::character_count(found[0]), 80u + (text == &best ? 1 : 0)) << found[0];
  }
  // The setting wins over the text; a page the file names wins too.
  const program_result chosen = evaluate("99", "env EVALUATE_CODEPAGE=850");
  EXPECT_EQ(lines_with(chosen.out, "Schütz").size(), 0u);
  EXPECT_EQ(lines_with(chosen.out, "Sch├╝tz, J├").size(), 1u) << printable(chosen.out);
  three[29] = '\x02';
  rewrite(3, three);
  EXPECT_EQ(lines_with(evaluate("99").out, "Sch├╝tz, J├").size(), 1u);
}

}  // namespace

namespace {

// LibreOffice's soffice, when it is installed with its dBASE filter (which
// libreoffice-base-drivers brings).
bool soffice_installed() { return file_exists("/usr/bin/soffice"); }

TEST_F(CompetitionFiles, ASheetSavedAsDbaseBySpreadsheetProgramGivesTheSampleEvaluation) {
  const std::string python = python_with_dbf();
  if (python.empty() || !soffice_installed())
    GTEST_SKIP() << "needs python3-dbf and LibreOffice (apt-get install python3-dbf libreoffice-calc-nogui "
                    "libreoffice-base-drivers)";
  // The sample's live records as a sheet with plain column headers, in
  // UTF-8; an empty year becomes 0 in its number field.
  write_file("to_csv.py",
             "import sys, csv, dbf\n"
             "t = dbf.Table(sys.argv[1], codepage='cp850'); t.open()\n"
             "names = ['name', 'jahrgang', 'geschl', 'verein', 'ort', 'punkte', 'wertung']\n"
             "with open(sys.argv[2], 'w', newline='', encoding='utf-8') as f:\n"
             "    w = csv.writer(f)\n"
             "    w.writerow([n.upper() for n in names])\n"
             "    for r in t:\n"
             "        if not dbf.is_deleted(r):\n"
             "            w.writerow(['' if r[n] is None else str(r[n]).rstrip() for n in names])\n");
  std::string sheets;
  for (const int n : kCompetitions) {
    const std::string sheet = "WKN" + std::to_string(n) + ".csv";
    int code = -1;
    run_command(python + " to_csv.py " + competition_file(n) + " " + sheet, &code);
    ASSERT_EQ(code, 0);
    std::filesystem::remove(competition_file(n));
    sheets += " " + sheet;
  }
  int code = -1;
  run_command(
      "HOME=\"$PWD\" timeout 300 /usr/bin/soffice --headless --infilter=CSV:44,34,76,1 "
      "--convert-to dbf:dBase" +
          sheets + " >soffice.log 2>&1",
      &code);
  if (code != 0 || !file_exists(competition_file(3)))
    GTEST_SKIP() << "LibreOffice did not save dBASE files (is libreoffice-base-drivers installed?): "
                 << read_file("soffice.log");
  // What it wrote: fields fitted to their longest value, UTF-8 text under
  // language driver 00h.
  const std::string three = read_file(competition_file(3));
  EXPECT_EQ(app_testing::word_at(three, 10), 57);
  EXPECT_EQ(three[29], '\0');
  EXPECT_EQ(three.substr(32, 4), "NAME");
  EXPECT_EQ(static_cast<int>(three[32 + 16]), 17);
  EXPECT_EQ(three.substr(64, 8), "JAHRGANG");
  EXPECT_EQ(three[64 + 11], 'N');

  const program_result r = evaluate();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, golden("console.txt"));
  EXPECT_EQ(read_file("best.txt"), golden("best.txt"));

  // Umlauts in a sheet come out as they were typed.
  std::string sheet = read_file("WKN3.csv");
  const size_t first = sheet.find('\n') + 1;
  sheet.replace(first, sheet.find(',', sheet.find(',', first) + 1) - first, "\"Schütz, Jördis\"");
  write_file("WKN3.csv", sheet);
  run_command(
      "HOME=\"$PWD\" timeout 300 /usr/bin/soffice --headless --infilter=CSV:44,34,76,1 "
      "--convert-to dbf:dBase WKN3.csv >soffice.log 2>&1",
      &code);
  ASSERT_EQ(code, 0) << read_file("soffice.log");
  const program_result umlauts = evaluate("99");
  EXPECT_EQ(umlauts.code, 0);
  EXPECT_EQ(lines_with(read_file("best.txt"), "Schütz, Jördis").size(), 1u) << read_file("best.txt");
  EXPECT_EQ(lines_with(umlauts.out, "Schütz, Jördis").size(), 1u);
}

}  // namespace
