// evaluate --import end to end: the sample season as a workbook from
// make_season, as an ods converted by LibreOffice and as CSV files becomes
// competition files that hold the sample's records, and the evaluation on
// them gives the sample's best.txt; bad sheets and existing files stop the
// import before anything is written.
#include "app/import/season_import.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/competition_header.h"
#include "app/first_run_layout.h"
#include "platform/faulty_dos.h"
#include "platform/posix_dos.h"
#include "tests/app/app_helpers.h"
#include "tests/app/dbf_fixture.h"
#include "tests/support/test_support.h"

namespace {

using app_testing::competition_file;
using app_testing::kCompetitions;
using testing_support::file_exists;
using testing_support::program;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::source_path;
using testing_support::write_file;

// The exit code stays -1 until a run sets it, so a result that was never filled does not look like
// success.
struct result {
  int code = -1;
  std::string out;
  std::string err;
};

// True when the shell command exits with 0; its output is thrown away. The tests ask this about
// optional tools, to skip instead of failing where one is not installed.
bool have(const std::string& command) {
  int code = -1;
  run_command(command + " >/dev/null 2>&1", &code);
  return code == 0;
}

class Import : public testing_support::ScratchDir {
 protected:
  // Runs the real program through the shell, so args may hold several words. Standard input is
  // empty, so a prompt cannot hang the test. Standard error goes through a file to keep it apart
  // from the captured standard output, and the file is removed so that it does not stay among the
  // files under test.
  result evaluate(const std::string& args) {
    result r;
    r.out = run_command(program("evaluate") + " " + args + " 2>stderr.txt </dev/null", &r.code);
    r.err = read_file("stderr.txt");
    std::filesystem::remove("stderr.txt");
    return r;
  }

  // A failed ASSERT leaves only this helper; the calling test goes on and then fails at its import
  // as well.
  void make_workbook(const std::string& name) {
    int code = -1;
    run_command(program("make_season") + " --xlsx " + name + " >/dev/null", &code);
    ASSERT_EQ(code, 0);
  }

  // The competition files here hold the records of the sample season, as
  // python3-dbfread reads the fields the evaluation uses, and a header the
  // evaluation takes for its designed layout, in code page 850.
  void expect_sample_records() {
    // The skip returns from this helper only. The caller's remaining steps still run, and a
    // failure among them still fails the test.
    if (!have("/usr/bin/python3 -c 'import dbfread'"))
      GTEST_SKIP() << "python3-dbfread is not installed (scripts/setup.sh installs it)";
    // Prints the number of records in the first file, then "same", or "differ" with the first two
    // records of both files. Just the six fields that the evaluation reads are compared, so the
    // others may differ from the sample.
    const std::string script =
        "import sys, dbfread\n"
        "def rows(p):\n"
        "    t = dbfread.DBF(p, encoding='cp850')\n"
        "    return [(r['NAME'], r['JAHRGANG'], r['VEREIN'], r['ORT'], r['PUNKTE'], r['WERTUNG']) for r in "
        "t]\n"
        "a, b = rows(sys.argv[1]), rows(sys.argv[2])\n"
        "print(len(a), 'same' if a == b else 'differ: %r / %r' % (a[:2], b[:2]))\n";
    write_file("compare.py", script);
    dos::posix_services services;
    for (const int n : kCompetitions) {
      const std::string file = competition_file(n);
      ASSERT_TRUE(file_exists(file)) << file;
      const std::string sample = source_path("examples/season/" + file);
      const std::string said = run_command("/usr/bin/python3 compare.py " + file + " " + sample);
      EXPECT_NE(said.find(" same"), std::string::npos) << file << ": " << said;
      // The word before the first blank is the script's count. It must equal the record count that
      // the sample's header holds as a 32-bit number at byte 4, so two files that both read as
      // empty do not pass for a match.
      EXPECT_EQ(said.substr(0, said.find(' ')), std::to_string(app_testing::dword_at(read_file(sample), 4)))
          << file;
      evaluation::competition_header header;
      ASSERT_TRUE(evaluation::read_competition_header(services, file.c_str(), header));
      // 02h is the header's mark for code page 850, the encoding the script above decodes with.
      EXPECT_EQ(header.language_driver, 0x02) << file;
      // designed() holds when the six fields stand at the fixed places, so the first run needs no
      // layout of its own for an imported file.
      EXPECT_TRUE(evaluation::plan_first_run(&header).designed()) << file;
    }
  }

  // Needs a result from a call that ran the evaluation in this directory, since best.txt is read
  // from here. Both texts must match the stored ones byte for byte, so nothing the import reports
  // may go to standard output.
  void expect_sample_ranking(const result& r) {
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_file("best.txt"), read_file(source_path("tests/app/golden/best.txt")));
    EXPECT_EQ(r.out, read_file(source_path("tests/app/golden/console.txt")));
  }

  // The competition files here (any letter case).
  std::vector<std::string> competition_files() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
      if (entry.path().extension() == ".dbf" || entry.path().extension() == ".DBF")
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted for comparison.
    // Capitals come before small letters: "WKN3.dbf" stands before "wkn4.DBF".
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(Import, SampleWorkbookGivesTheSampleRanking) {
  make_workbook("season.xlsx");
  // Without --import-only one call both imports the workbook and evaluates the files it made.
  const result r = evaluate("--import season.xlsx");
  expect_sample_ranking(r);
  EXPECT_NE(r.err.find("evaluate: WKN3.dbf: 26 starts from season.xlsx, sheet \"WKN3\"\n"), std::string::npos)
      << r.err;
  expect_sample_records();
}

TEST_F(Import, SampleAsOdsFromLibreOffice) {
  if (!have("command -v soffice")) GTEST_SKIP() << "LibreOffice (soffice) is not installed: no ods to read";
  make_workbook("season.xlsx");
  // LibreOffice gets a profile of its own in the scratch directory, so that the user's profile is
  // not touched and an instance already running does not take over the job. The option wants a
  // file URL, hence the absolute path.
  const std::string profile = "file://" + std::filesystem::current_path().string() + "/profile";
  int code = -1;
  run_command("soffice -env:UserInstallation=" + profile +
                  " --headless --convert-to ods --outdir converted season.xlsx >/dev/null 2>&1",
              &code);
  // Both the exit code and the file are checked, because a conversion that left no file would
  // otherwise show up as a failed import.
  if (code != 0 || !file_exists("converted/season.ods"))
    GTEST_SKIP() << "soffice could not convert the workbook";
  // With the workbook gone, the records can come only from the ods.
  std::filesystem::remove("season.xlsx");
  const result only = evaluate("--import converted/season.ods --import-only");
  EXPECT_EQ(only.code, 0) << only.err;
  EXPECT_EQ(only.out, "");
  EXPECT_FALSE(file_exists("best.txt"));  // the evaluation did not run
  expect_sample_records();
  // The second call has no import option: it evaluates the files that the call before left here.
  expect_sample_ranking(evaluate(""));

  // The same workbook saved as xlsx by LibreOffice, a writer of its own.
  run_command("soffice -env:UserInstallation=" + profile +
                  " --headless --convert-to xlsx --outdir again converted/season.ods >/dev/null 2>&1",
              &code);
  std::filesystem::remove_all("profile");
  if (code != 0 || !file_exists("again/season.xlsx"))
    GTEST_SKIP() << "soffice could not convert back to xlsx";
  // The competition files of the first import are still here, so this one needs --force to replace
  // them.
  const result again = evaluate("--import again/season.xlsx --force");
  expect_sample_ranking(again);
  expect_sample_records();
}

// The fields of a sample record without the blanks around them.
std::string field(const std::string& record, size_t offset, size_t length) {
  // Offsets count from the record's first byte, the deletion mark, so NAME begins at 1. For the
  // three bytes " 45" the first non-blank is at 1 and the last at 2, which gives "45". A field of
  // blanks has no such byte and gives an empty text.
  const std::string value = record.substr(offset, length);
  const size_t first = value.find_first_not_of(' ');
  return first == std::string::npos ? "" : value.substr(first, value.find_last_not_of(' ') - first + 1);
}

// A CSV field, quoted when it holds the separator or a quote.
std::string csv_field(const std::string& value, char separator) {
  // The same value can need quotes in one file and none in another: "Mueller, Anna" is quoted
  // between commas and stays bare between semicolons.
  if (value.find(separator) == std::string::npos && value.find('"') == std::string::npos) return value;
  std::string quoted = "\"";
  // A quote inside the value is doubled, so a"b is written as "a""b".
  for (const char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

TEST_F(Import, SampleAsCsvFilesInAFolder) {
  std::filesystem::create_directory("results");
  write_file("results/notes.csv", "not a competition\r\n");  // not named WKN<n>.csv: not read
  size_t index = 0;
  for (const int n : kCompetitions) {
    // Comma and CR LF; semicolon, LF and a byte order mark; columns in
    // another order with one the import ignores.
    const int form = static_cast<int>(index++ % 3);
    // The form goes round by the position in the list of competitions: the first file has form 0,
    // the second form 1, the third form 2, the fourth form 0 again.
    const char separator = form == 1 ? ';' : ',';
    const std::string end = form == 1 ? "\n" : "\r\n";
    std::string text = form == 1 ? "\xEF\xBB\xBF" : "";
    // Form 2 also tries other spellings of the headings, NAME in capitals and Geburtsjahr for
    // Jahrgang. The order here must match the order in which the records of form 2 are written
    // below.
    const std::vector<std::string> header =
        form == 2 ? std::vector<std::string>{"Punkte",      "Startnummer", "NAME",   "Ort",
                                             "Geburtsjahr", "Verein",      "Wertung"}
                  : std::vector<std::string>{"Name", "Jahrgang", "Verein", "Ort", "Punkte", "Wertung"};
    const auto line = [&](const std::vector<std::string>& fields) {
      for (size_t i = 0; i < fields.size(); ++i)
        text += (i ? std::string(1, separator) : "") + csv_field(fields[i], separator);
      text += end;
    };
    line(header);
    const std::string bytes = app_testing::sample_competition(n);
    // The strict comparison takes a record only if at least one more byte follows it. The file's
    // end mark is such a byte, and it is not taken for the start of another record.
    for (size_t at = app_testing::kSampleHeader; at + app_testing::kSampleRecord < bytes.size();
         at += app_testing::kSampleRecord) {
      const std::string record = bytes.substr(at, app_testing::kSampleRecord);
      // The offsets are sums of the field widths: 1 + 25 = 26 for the year, 26 + 4 + 1 = 31 for
      // the club, past the one byte of GESCHL. The place at 70 follows after WKNR, STARTNR and
      // DATUM.
      const std::string name = field(record, 1, 25), year = field(record, 26, 4),
                        club = field(record, 31, 25), place = field(record, 70, 18),
                        points = field(record, 88, 3), rating = field(record, 91, 1);
      // The constant 17 fills the column Startnummer, which has to leave no trace in the six
      // fields compared later.
      if (form == 2) line({points, "17", name, place, year, club, rating});
      else line({name, year, club, place, points, rating});
      // Six empty fields make a line of five commas. If the import took it for a start, the record
      // count and the ranking would no longer match the sample.
      if (form == 0 && at == app_testing::kSampleHeader) line({"", "", "", "", "", ""});  // an empty row
    }
    write_file("results/WKN" + std::to_string(n) + ".csv", text);
  }
  const result r = evaluate("--import results");
  expect_sample_ranking(r);
  expect_sample_records();
}

// A workbook written here: named sheets, each filled by its function.
using sheet_filler = std::function<void(lxw_workbook*, lxw_worksheet*)>;

// Sheets are added in the order given, which matters where two of them name the same competition.
// The filler gets the workbook too, because cell formats are created there.
void write_workbook(const std::string& name,
                    const std::vector<std::pair<std::string, sheet_filler>>& sheets) {
  lxw_workbook* book = workbook_new(name.c_str());
  ASSERT_NE(book, nullptr);
  for (const auto& [sheet_name, fill] : sheets) fill(book, workbook_add_worksheet(book, sheet_name.c_str()));
  // The file is written only on closing, which also frees the workbook and its sheets, so no
  // filler may keep a pointer to them.
  ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
}

// Rows and columns count from 0 here but from 1 in the messages: at = 2 is reported as row 3. The
// values are stored as text, digits included, and an empty string leaves its cell unwritten.
void row(lxw_worksheet* sheet, lxw_row_t at, const std::vector<std::string>& texts) {
  for (size_t c = 0; c < texts.size(); ++c)
    if (!texts[c].empty())
      worksheet_write_string(sheet, at, static_cast<lxw_col_t>(c), texts[c].c_str(), nullptr);
}

// There is no column Wertung, and sheets with this header are still imported, so that column may
// be absent.
const std::vector<std::string> kHeader = {"Name", "Jahrgang", "Verein", "Ort", "Punkte"};

// One valid start, with the year as a text cell and the points as a number cell, so an import of
// it covers both ways a number can be stored.
const sheet_filler kGood = [](lxw_workbook*, lxw_worksheet* s) {
  row(s, 0, kHeader);
  row(s, 1, {"Anna", "1993", "TSV", "Neustadt"});
  worksheet_write_number(s, 1, 4, 45, nullptr);
};

TEST_F(Import, BadSheetsAreRefusedAndNothingIsWritten) {
  const struct {
    const char* what;
    std::string sheet;
    sheet_filler fill;
    std::string message;
  } cases[] = {
      {"missing column", "WKN4",
       [](lxw_workbook*, lxw_worksheet* s) {
         // Ort and Wertung are missing as well, but the expected message names only Punkte, the
         // one of the three that the import requires.
         row(s, 0, {"Name", "Jahrgang", "Verein"});
         row(s, 1, {"Tom", "1990", "SC"});
       },
       "evaluate: bad.xlsx, sheet \"WKN4\": refused: no column Punkte (PUNKTE) in the header row 1\n"},
      {"name too long", "WKN4",
       [](lxw_workbook*, lxw_worksheet* s) {
         row(s, 0, kHeader);
         // Row index 2 leaves the sheet's second row empty, and the message must still say row 3.
         // The name has 11 + 1 + 15 = 27 characters, two more than NAME holds.
         row(s, 2, {"Maximiliane Schmidt-Lehmann", "1990", "SC", "", "12"});
       },
       "evaluate: bad.xlsx, sheet \"WKN4\", row 3, column A (Name): \"Maximiliane Schmidt-Lehmann\" is "
       "longer "
       "than 25 characters (27)\n"},
      {"year 19x5", "Wettkampf 4",
       [](lxw_workbook*, lxw_worksheet* s) {
         row(s, 0, kHeader);
         row(s, 1, {"Tom", "19x5", "SC", "", "12"});
       },
       "evaluate: bad.xlsx, sheet \"Wettkampf 4\", row 2, column B (Jahrgang): \"19x5\" is not a whole "
       "number\n"},
      {"date cell", "4",
       [](lxw_workbook* book, lxw_worksheet* s) {
         row(s, 0, kHeader);
         row(s, 1, {"Tom", "", "SC", "", "12"});
         lxw_format* date = workbook_add_format(book);
         // A workbook stores a date as a plain number, here 32994 for 1 May 1990. Only this format
         // marks the cell as a date; without it the import would meet an ordinary number.
         format_set_num_format(date, "dd.mm.yyyy");
         lxw_datetime day = {1990, 5, 1, 0, 0, 0};
         worksheet_write_datetime(s, 1, 1, &day, date);
       },
       "evaluate: bad.xlsx, sheet \"4\", row 2, column B (Jahrgang): a date or time, not a number\n"},
      {"empty sheet", "WKN4", [](lxw_workbook*, lxw_worksheet*) {},
       "evaluate: bad.xlsx, sheet \"WKN4\": refused: the sheet is empty"},
      {"no competition", "Tabelle1", kGood,
       "evaluate: bad.xlsx, sheet \"Tabelle1\": refused: its name is no competition"},
      {"not evaluated", "WKN5", kGood,
       "evaluate: bad.xlsx, sheet \"WKN5\": refused: competition 5 is not evaluated (only 3, 4, 7, 8, 9, 10, "
       "17, "
       "18, 21, 22 are)\n"},
      {"competition twice", "Wettkampf 3", kGood,
       "evaluate: bad.xlsx, sheet \"Wettkampf 3\": refused: competition 3 is in bad.xlsx, sheet \"WKN3\" "
       "already\n"},
  };
  for (const auto& c : cases) {
    // The sheet WKN3 is good in every case, so the check for no files below shows that one refused
    // sheet holds back the valid ones too. It also gives the case "competition twice" its earlier
    // sheet: the later of the two is refused.
    write_workbook("bad.xlsx", {{"WKN3", kGood}, {c.sheet, c.fill}});
    const result r = evaluate("--import bad.xlsx");
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ":\n" << r.err;
    EXPECT_NE(r.err.find("evaluate: nothing imported: 1 sheet refused\n"), std::string::npos) << c.what;
    EXPECT_EQ(competition_files(), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(r.out, "") << c.what;  // no evaluation ran
  }
}

TEST_F(Import, ExistingFilesAreReplacedOnlyWithForce) {
  write_workbook("season.xlsx", {{"WKN3", kGood}, {"WKN4", kGood}});
  // The name differs from WKN4.dbf in letter case only. It must still count as the existing file,
  // or the import would put a second file for competition 4 beside it.
  write_file("wkn4.DBF", "the organiser's own file");
  const result refused = evaluate("--import season.xlsx --import-only");
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err,
            "evaluate: WKN4.dbf is there already (--force replaces it)\nevaluate: nothing imported\n");
  EXPECT_EQ(read_file("wkn4.DBF"), "the organiser's own file");
  // WKN3.dbf had no file in its way and is still not written: existing files are looked for before
  // the first write.
  EXPECT_FALSE(file_exists("WKN3.dbf"));

  const result forced = evaluate("--import season.xlsx --import-only --force");
  EXPECT_EQ(forced.code, 0) << forced.err;
  // The parentheses keep the commas of the list from splitting the macro's arguments.
  EXPECT_EQ(competition_files(), (std::vector<std::string>{"WKN3.dbf", "wkn4.DBF"}));
  const std::string replaced = read_file("wkn4.DBF");  // replaced under the name it had
  // 866 header bytes, one record of 138 bytes and the end mark: 1005 bytes.
  ASSERT_EQ(replaced.size(), 866u + 138u + 1u);
  // The blank in front is the deletion mark of a record in use; the name starts one byte later.
  EXPECT_EQ(replaced.substr(866, 5), " Anna");
  // Byte 30 of the record is GESCHL, after the deletion mark, 25 bytes of name and 4 of year. The
  // sheet has no such column, so the import fills it from the competition.
  EXPECT_EQ(replaced.substr(866 + 30, 1), "M");  // a male competition
  EXPECT_NE(
      forced.err.find("evaluate: no sheet for WKN7.dbf, WKN8.dbf, WKN9.dbf, WKN10.dbf, WKN17.dbf, WKN18.dbf, "
                      "WKN21.dbf, WKN22.dbf: left as they are\n"),
      std::string::npos)
      << forced.err;
}

// A competition file that cannot be written whole keeps its old bytes and
// is named; the files written before it stay written, and no handle or
// temporary is left.
TEST_F(Import, AFailedWriteLeavesTheFileAsItWasAndSaysSo) {
  write_workbook("season.xlsx", {{"WKN3", kGood}, {"WKN4", kGood}});
  // Each fault has to hit WKN4 after WKN3 is done. The first case picks its file by name; the
  // others count calls over the whole import, so they rely on one write and one commit per file.
  // An import that wrote in several pieces would move the fault to WKN3.
  const struct {
    const char* what;
    std::function<void(dos::faulty_services&)> arrange;
    std::string message;
  } cases[] = {
      {"create", [](dos::faulty_services& d) { d.fail_nth(dos::service_call::create_temporary, 1, "WKN4"); },
       "evaluate: WKN4.dbf: cannot be written: Input/output error (the file is as it was)\n"},
      {"write", [](dos::faulty_services& d) { d.fail_nth(dos::service_call::write, 2); },
       "evaluate: WKN4.dbf: cannot be written: Input/output error (the file is as it was)\n"},
      {"full disk", [](dos::faulty_services& d) { d.short_nth(dos::service_call::write, 2, 100); },
       "evaluate: WKN4.dbf: cannot be written: No space left on device (the file is as it was)\n"},
      {"commit", [](dos::faulty_services& d) { d.fail_nth(dos::service_call::commit_temporary, 2); },
       "evaluate: WKN4.dbf: cannot be written: Input/output error (the file is as it was)\n"},
  };
  for (const auto& c : cases) {
    // Both files are set back for each case, since the round before has replaced WKN3.dbf.
    write_file("WKN3.dbf", "old three");
    write_file("WKN4.dbf", "old four");
    // A new object per case starts the call counts afresh and drops the faults of the case before.
    dos::faulty_services services;
    c.arrange(services);
    app_testing::captured_stream err;
    // The import is called directly, not through the program, so that the faulty services can be
    // passed in. The true lets it replace the two files that are there, as --force does.
    EXPECT_FALSE(evaluation::import::import_season(services, {"season.xlsx", true}, err.get())) << c.what;
    const std::string said = err.text();
    EXPECT_NE(said.find(c.message), std::string::npos) << c.what << ":\n" << said;
    EXPECT_NE(said.find("evaluate: WKN3.dbf: 1 start from season.xlsx, sheet \"WKN3\"\n"), std::string::npos)
        << c.what;
    EXPECT_EQ(read_file("WKN4.dbf"), "old four") << c.what;
    // The new size shows that the finished file was kept when the next one failed.
    EXPECT_EQ(read_file("WKN3.dbf").size(), 866u + 138u + 1u) << c.what;
    EXPECT_EQ(services.open_handles(), 0) << c.what;
    EXPECT_EQ(testing_support::temporaries_left(), std::vector<std::string>{}) << c.what;
  }
}

TEST_F(Import, RefusesASourceItCannotRead) {
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"--import missing.xlsx",
       "evaluate: missing.xlsx: No such file or directory\nevaluate: nothing imported\n"},
      {"--import empty",
       "evaluate: empty: the folder holds no file WKN<n>.csv\nevaluate: nothing imported\n"},
      {"--import notes.txt",
       "evaluate: notes.txt: not a workbook (no zip archive)\nevaluate: nothing imported\n"},
      {"--import Tabelle.csv",
       "evaluate: Tabelle.csv: refused: its name is no competition (name a sheet by its number: 3, WKN3 or "
       "Wettkampf 3)\nevaluate: nothing imported: 1 sheet refused\n"},
  };
  std::filesystem::create_directory("empty");
  // The text would do as CSV, but the name does not end in .csv, so the import tries it as a
  // workbook and finds no zip archive.
  write_file("notes.txt", "Name;Punkte\r\n");
  // The contents are valid, so the refusal can only come from the file's name, which holds no
  // competition number.
  write_file("Tabelle.csv", "Name;Jahrgang;Verein;Punkte\r\nAnna;1993;TSV;45\r\n");
  for (const auto& c : cases) {
    const result r = evaluate(c.args);
    EXPECT_EQ(r.code, 1) << c.args;
    // The complete error output is compared, so an extra line fails the test too.
    EXPECT_EQ(r.err, c.message) << c.args;
  }
  EXPECT_EQ(competition_files(), std::vector<std::string>{});
}

TEST_F(Import, OneCsvFileMakesOneCompetition) {
  // The bare number 3 is enough to name the competition. The name field holds the separator inside
  // quotes, and FCh followed by a plain letter is no UTF-8, so the text has to be read as code
  // page 1252.
  write_file("3.csv", "Name;Jahrgang;Verein;Punkte\r\n\"M\xFCller; Anna\";1993;TSV;45\r\n");
  const result r = evaluate("--import 3.csv --import-only");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(competition_files(), std::vector<std::string>{"WKN3.dbf"});
  const std::string bytes = read_file("WKN3.dbf");
  ASSERT_EQ(bytes.size(), 866u + 138u + 1u);
  // 14 bytes: the deletion mark, the 12 characters of the name and the first blank of its padding.
  // The letter FCh has become 81h.
  EXPECT_EQ(bytes.substr(866, 14), std::string(" M\x81ller; Anna "));  // code page 1252 in, code page 850 out
  EXPECT_EQ(bytes.substr(866 + 26, 4), "1993");
  // Points are aligned to the right of their three bytes, unlike the name.
  EXPECT_EQ(bytes.substr(866 + 88, 3), " 45");
  EXPECT_EQ(bytes.back(), '\x1A');
}

// A cell's control characters reach the terminal only as escapes.
TEST_F(Import, MessagesShowControlCharactersAsEscapes) {
  // The quoted name starts with the escape sequence that clears a terminal and also holds a line
  // break. Printed as it is, it would wipe the messages before it and split this one in two.
  write_file("WKN3.csv", "Name,Jahrgang,Verein,Punkte\r\n\"\x1B[2JAnna\r\nBerta\",1993,TSV,45\r\n");
  const result r = evaluate("--import WKN3.csv --import-only");
  EXPECT_EQ(r.code, 1);
  // The carriage return is shown as \x0D and the line feed as \n. The row is 2 although the value
  // covers two lines of text.
  EXPECT_NE(
      r.err.find("evaluate: WKN3.csv, row 2, column A (Name): \"\\x1B[2JAnna\\x0D\\nBerta\" holds a line "
                 "break or a control character\n"),
      std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find('\x1B'), std::string::npos);
}

// Names with letters beyond ASCII go into the files in code page 850 and
// come out of the evaluation as the same letters in UTF-8.
TEST_F(Import, LettersOfCodePage850ReachTheRanking) {
  write_file("WKN3.csv",
             "Name,Jahrgang,Verein,Punkte\r\n\"J\xC3\xBCrgens, Zo\xC3\xAB\",1993,SV L\xC3\xB6rrach,45\r\n");
  // This file is in code page 1252 and the one above in UTF-8, so both ways into code page 850 are
  // covered.
  write_file("WKN4.csv", "Name;Jahrgang;Verein;Punkte\r\nM\xFCller, J\xFCrgen;1990;TV Gro\xDF-Au;51\r\n");
  std::filesystem::create_directory("results");
  std::filesystem::rename("WKN3.csv", "results/WKN3.csv");
  // The new name changes the case of both stem and extension, so the folder search has to find
  // wkn4.CSV as well.
  std::filesystem::rename("WKN4.csv", "results/wkn4.CSV");
  const result r = evaluate("--import results");
  EXPECT_EQ(r.code, 1) << r.err;  // the eight competitions without a file fail their runs
  // The failed runs do not keep best.txt from being written with the two competitions that have
  // files.
  const std::string best = read_file("best.txt");
  EXPECT_NE(best.find("J\xC3\xBCrgens, Zo\xC3\xAB"), std::string::npos) << best;
  EXPECT_NE(best.find("SV L\xC3\xB6rrach"), std::string::npos) << best;
  EXPECT_NE(best.find("M\xC3\xBCller, J\xC3\xBCrgen"), std::string::npos) << best;
  EXPECT_NE(best.find("TV Gro\xC3\x9F-Au"), std::string::npos) << best;
}

}  // namespace
