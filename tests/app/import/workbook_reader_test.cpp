// The workbook readers on small archives written here member by member:
// what each kind of cell becomes, and broken archives and XML refused
// with a message instead of a crash or a read past their end.
#include <sys/stat.h>
#include <zip.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/import/readers.h"
#include "tests/support/test_support.h"

namespace {

using evaluation::import::cell_kind;
using evaluation::import::read_workbook;
using evaluation::import::workbook;
using members = std::vector<std::pair<std::string, std::string>>;

// A zip archive of the members, as bytes.
std::string zip_of(const members& parts) {
  // A relative path, so the archive lands in the current directory. It is removed again below,
  // which lets one test build many archives under the same name.
  const std::string path = "made.zip";
  int error = 0;
  // ZIP_TRUNCATE drops what a file of that name held before, so members of an earlier archive
  // cannot slip into this one.
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(zip, nullptr);
  // The ASSERT macros need a function that returns void, so the failure is recorded above and the
  // function leaves by hand before the null handle is used.
  if (!zip) return "";
  for (const auto& [name, bytes] : parts) {
    // The last argument 0 leaves the buffer with the caller. libzip neither copies nor frees it
    // and reads it only in zip_close, so the members must live until then; going through them by
    // reference, not by copy, ensures that.
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    EXPECT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE), 0) << name;
  }
  // The file is written here, not while the members are added, so it can be read back only after
  // this call.
  EXPECT_EQ(zip_close(zip), 0);
  const std::string bytes = testing_support::read_file(path);
  std::remove(path.c_str());
  return bytes;
}

// The cells of every sheet as "sheet!row:column kind=value".
std::vector<std::string> cells_of(const workbook& book) {
  // Indexed by the value of cell_kind below, so the order must be that of the enumeration. A kind
  // added there needs its word here, or the index runs past the array.
  const char* kinds[] = {"text", "number", "date", "other"};
  std::vector<std::string> out;
  for (const auto& s : book.sheets)
    for (const auto& row : s.rows)
      for (const auto& c : row.cells)
        out.push_back(s.name + "!" + std::to_string(row.number) + ":" + std::to_string(c.column) + " " +
                      kinds[static_cast<int>(c.kind)] + "=" + c.value);
  return out;
}

const char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char kRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string sheet_xml(const std::string& rows) {
  // The rows are pasted in as they are, without escaping, so callers can pass any markup,
  // including rows a reader has to refuse.
  return std::string(kXmlHead) + "<worksheet xmlns=\"" + kMain + "\"><sheetData>" + rows +
         "</sheetData></worksheet>";
}

// An xlsx workbook whose members may be replaced or added.
members xlsx_members(const std::string& sheet1, const std::string& shared, const std::string& styles) {
  // The workbook names three sheets and the relationships say where each lies. The first target is
  // relative to xl/, the second is absolute with a ".." in it and comes out as
  // xl/worksheets/sheet2.xml, and the third leads to a chart sheet that has no member here. Sheet
  // 2 is fixed, with one cell in B2, so tests only vary the first sheet, the shared strings and
  // the styles.
  return {
      {"[Content_Types].xml",
       std::string(kXmlHead) +
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
      {"_rels/.rels",
       std::string(kXmlHead) +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"" +
           kRel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", std::string(kXmlHead) + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel +
                              "\"><sheets><sheet name=\"WKN3\" sheetId=\"1\" r:id=\"rId1\"/>"
                              "<sheet name=\"Wettkampf 4\" sheetId=\"2\" r:id=\"rId2\"/>"
                              "<sheet name=\"Diagramm\" sheetId=\"3\" r:id=\"rId5\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       std::string(kXmlHead) +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
           "<Relationship Id=\"rId1\" Type=\"" + kRel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
           "<Relationship Id=\"rId2\" Type=\"" + kRel +
           "/worksheet\" Target=\"/xl/worksheets/../worksheets/sheet2.xml\"/>" +
           "<Relationship Id=\"rId3\" Type=\"" + kRel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>" +
           "<Relationship Id=\"rId4\" Type=\"" + kRel + "/styles\" Target=\"styles.xml\"/>" +
           "<Relationship Id=\"rId5\" Type=\"" + kRel + "/chartsheet\" Target=\"chartsheets/sheet1.xml\"/>" +
           "</Relationships>"},
      {"xl/worksheets/sheet1.xml", sheet1},
      {"xl/worksheets/sheet2.xml", sheet_xml("<row r=\"2\"><c r=\"B2\"><v>7</v></c></row>")},
      {"xl/sharedStrings.xml", shared},
      {"xl/styles.xml", styles},
  };
}

// Two strings, numbered 0 and 1. The second is put together from two runs and keeps its trailing
// blank, while the phonetic text in rPh does not belong to it. Index 2 is therefore the first one
// out of range.
const std::string kShared =
    std::string(kXmlHead) + "<sst xmlns=\"" + kMain +
    "\"><si><t>Name</t></si><si><r><t>M\xC3\xBC</t></r><r><t xml:space=\"preserve\">ller </t></r>"
    "<rPh><t>myura</t></rPh></si></sst>";
// Cell formats: 0 general, 1 the built-in date 14, 2 a date code, 3 a
// number code, 4 a colour and a quoted text with date letters in it.
const std::string kStyles = std::string(kXmlHead) + "<styleSheet xmlns=\"" + kMain +
                            "\"><numFmts><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
                            "<numFmt numFmtId=\"165\" formatCode=\"0.0\"/>"
                            "<numFmt numFmtId=\"166\" formatCode=\"[Red]0&quot; days&quot;\"/></numFmts>"
                            "<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs>"
                            "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
                            "<xf numFmtId=\"165\"/><xf numFmtId=\"166\"/></cellXfs></styleSheet>";

class WorkbookReader : public testing_support::ScratchDir {
 protected:
  // Works on bytes in memory, without a file. If the read succeeds, the expectation fails but the
  // test goes on, so a loop over many cases still reports the others.
  std::string refusal(const std::string& bytes) {
    workbook book;
    std::string error;
    EXPECT_FALSE(evaluation::import::read_workbook_bytes(bytes, book, error));
    return error;
  }
};

TEST_F(WorkbookReader, XlsxCellsOfEveryKind) {
  // The s attribute counts the entries of cellXfs alone; if the one in cellStyleXfs counted too,
  // each index would be off by one. In row 3 the cells without a reference follow the one before,
  // so they fill B to F after A3, and AA3 then jumps to 26 + 1 = 27. AB3 and AC3 have no value and
  // must not appear.
  const std::string rows =
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
      "<c r=\"C1\" t=\"inlineStr\"><is><t>Inline</t></is></c><c r=\"D1\" s=\"3\"><v>1993</v></c></row>"
      "<row r=\"3\"><c r=\"A3\" s=\"1\"><v>34000</v></c><c s=\"2\"><v>34001</v></c><c s=\"4\"><v>12</v></c>"
      "<c t=\"b\"><v>1</v></c><c t=\"e\"><v>#DIV/0!</v></c><c t=\"str\"><f>A1</f><v>Name</v></c>"
      "<c r=\"AA3\" t=\"d\"><v>2001-04-28</v></c><c r=\"AB3\"/><c r=\"AC3\" t=\"s\"/></row>";
  testing_support::write_file("book.xlsx", zip_of(xlsx_members(sheet_xml(rows), kShared, kStyles)));
  workbook book;
  std::string error;
  // The message of a failed read is printed with the failure, and the test stops before it looks
  // into a book that was not filled.
  ASSERT_TRUE(read_workbook("book.xlsx", book, error)) << error;
  ASSERT_EQ(book.sheets.size(), 2u);  // the chart sheet has no cells to read
  EXPECT_EQ(book.sheets[1].name, "Wettkampf 4");
  // Dates keep their serial number as text and are only marked as dates. Format 4 stays a number
  // although "Red" and "days" contain a d, a boolean becomes TRUE of kind other, and a formula
  // cell gives its stored result "Name", not the formula "A1".
  EXPECT_EQ(cells_of(book),
            (std::vector<std::string>{"WKN3!1:1 text=Name", "WKN3!1:2 text=M\xC3\xBCller ",
                                      "WKN3!1:3 text=Inline", "WKN3!1:4 number=1993", "WKN3!3:1 date=34000",
                                      "WKN3!3:2 date=34001", "WKN3!3:3 number=12", "WKN3!3:4 other=TRUE",
                                      "WKN3!3:5 other=#DIV/0!", "WKN3!3:6 text=Name",
                                      "WKN3!3:27 date=2001-04-28", "Wettkampf 4!2:2 number=7"}));
}

TEST_F(WorkbookReader, OdsCellsRepeatsAndAnnotations) {
  // The text namespace is bound to the prefix t instead of the usual text, so elements must be
  // told apart by namespace, not by prefix. The long run of 1048000 empty rows has to be counted
  // without storing anything, and the covered cells carry a text of their own.
  const std::string content =
      std::string(kXmlHead) +
      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:t=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
      "<table:table table:name=\"3\"><table:table-column table:number-columns-repeated=\"5\"/>"
      "<table:table-row><table:table-cell office:value-type=\"string\"><t:p>Mueller,<t:s "
      "t:c=\"2\"/>Anna</t:p>"
      "<t:p>zwei</t:p></table:table-cell><table:table-cell table:number-columns-repeated=\"2\"/>"
      "<table:table-cell office:value-type=\"float\" "
      "office:value=\"1993\"><t:p>1.993</t:p></table:table-cell>"
      "</table:table-row>"
      "<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell "
      "table:number-columns-repeated=\"9\"/>"
      "</table:table-row>"
      "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell office:value-type=\"date\" "
      "office:date-value=\"2001-04-28\"><t:p>28.04.01</t:p></table:table-cell>"
      "<table:covered-table-cell table:number-columns-repeated=\"2\" "
      "office:value-type=\"string\"><t:p>x</t:p>"
      "</table:covered-table-cell><table:table-cell office:value-type=\"boolean\" "
      "office:boolean-value=\"true\">"
      "<t:p>WAHR</t:p></table:table-cell><table:table-cell office:value-type=\"string\"><office:annotation>"
      "<t:p>a comment</t:p></office:annotation><t:p>Text</t:p></table:table-cell></table:table-row>"
      "</table:table></office:spreadsheet></office:body></office:document-content>";
  // The mimetype member comes first, as the OpenDocument format wants it, and holds the bare type
  // without a line break.
  testing_support::write_file(
      "book.ods",
      zip_of({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}}));
  workbook book;
  std::string error;
  ASSERT_TRUE(read_workbook("book.ods", book, error)) << error;
  // The empty rows follow row 1, so the next one is 1 + 1048000 + 1 = 1048002, and its repeat
  // gives 1048003. In row 1 the two empty cells put the number in column 4. It comes from
  // office:value, not from the shown "1.993", whereas the date and the boolean come from the shown
  // text. The paragraphs are joined by a line break, and the annotation is left out.
  EXPECT_EQ(cells_of(book),
            (std::vector<std::string>{"3!1:1 text=Mueller,  Anna\nzwei", "3!1:4 number=1993",
                                      "3!1048002:1 date=28.04.01", "3!1048002:2 text=x", "3!1048002:3 text=x",
                                      "3!1048002:4 other=WAHR", "3!1048002:5 text=Text",
                                      "3!1048003:1 date=28.04.01", "3!1048003:2 text=x", "3!1048003:3 text=x",
                                      "3!1048003:4 other=WAHR", "3!1048003:5 text=Text"}));
}

TEST_F(WorkbookReader, RefusesBrokenArchivesAndDocuments) {
  const std::string good = zip_of(xlsx_members(sheet_xml(""), kShared, kStyles));
  // The members are taken by value, so each case starts from an unchanged base. A name that
  // matches no member changes nothing; the workbook would then be read and the case would fail, so
  // a misspelt name does not go unnoticed.
  const auto with = [](members parts, const std::string& name, const std::string& bytes) {
    for (auto& [n, b] : parts)
      if (n == name) b = bytes;
    return zip_of(parts);
  };
  const members base = xlsx_members(sheet_xml(""), kShared, kStyles);
  // Expanded, the entity b would be only 8 times 10 characters. The case does not depend on the
  // size: the declaration itself is the reason for the refusal.
  const std::string laughs =
      std::string(kXmlHead) +
      "<!DOCTYPE sst [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
      "<sst xmlns=\"" +
      kMain + "\"><si><t>&b;</t></si></sst>";
  // A single cell element stands for 1000 * 16384 = 16384000 cells. 122 rows make 1998848, so the
  // limit of 2000000 is passed in row 123, and the repeats must be counted against it while they
  // are unfolded.
  const std::string huge_ods =
      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\"><office:body><office:spreadsheet>"
      "<table:table table:name=\"3\"><table:table-row table:number-rows-repeated=\"1000\"><table:table-cell "
      "table:number-columns-repeated=\"16384\" office:value-type=\"float\" "
      "office:value=\"1\"/></table:table-row>"
      "</table:table></office:spreadsheet></office:body></office:document-content>";
  // The cases go from the outside in: first the archive, then the type of document, then its XML,
  // and last the references between the parts. Messages about a part begin with its member name,
  // and those about a sheet name the sheet too, so a user can find the place.
  const struct {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"no zip", "Name;Punkte\r\n", "not a workbook (no zip archive)"},
      {"cut short", good.substr(0, good.size() / 2), "a damaged archive"},
      {"other archive", zip_of({{"readme.txt", "hello"}}),
       "a zip archive, but neither an xlsx nor an ods workbook"},
      {"other document", zip_of({{"mimetype", "application/vnd.oasis.opendocument.text"}}),
       "an OpenDocument file, but not a spreadsheet (application/vnd.oasis.opendocument.text)"},
      {"malformed xml", with(base, "xl/workbook.xml", "<workbook><sheets></workbook>"),
       "xl/workbook.xml: not well-formed XML at line 1: mismatched tag"},
      {"entities", with(base, "xl/sharedStrings.xml", laughs),
       "xl/sharedStrings.xml: holds a document type declaration, which a workbook never has"},
      {"string out of range",
       with(base, "xl/worksheets/sheet1.xml",
            sheet_xml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>2</v></c></row>")),
       "xl/worksheets/sheet1.xml: sheet \"WKN3\": cell A1 refers to shared string \"2\" of 2"},
      {"bad reference",
       with(base, "xl/worksheets/sheet1.xml", sheet_xml("<row r=\"1\"><c r=\"A0\"><v>2</v></c></row>")),
       "xl/worksheets/sheet1.xml: sheet \"WKN3\": a cell \"A0\" in row 1"},
      {"rows out of order",
       with(base, "xl/worksheets/sheet1.xml",
            sheet_xml("<row r=\"5\"><c><v>1</v></c></row><row r=\"2\"><c><v>1</v></c></row>")),
       "xl/worksheets/sheet1.xml: sheet \"WKN3\": row 2 out of order"},
      {"missing sheet part", with(base, "xl/_rels/workbook.xml.rels", "<Relationships/>"),
       "sheet \"WKN3\" has no part"},
      {"too many cells",
       zip_of({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", huge_ods}}),
       "content.xml: table \"3\": more than 2000000 cells"},
  };
  for (const auto& c : cases) {
    const std::string error = refusal(c.bytes);
    // Only the start is compared, so a message may go on with further detail. An error shorter
    // than expected still fails, since substr then returns just what there is.
    EXPECT_EQ(error.substr(0, c.message.size()), c.message) << c.what << ": " << error;
  }
}

// An archive cut anywhere, or with a byte changed anywhere, is read or
// refused with a reason; under the sanitizer build any read outside a
// buffer fails the test.
TEST_F(WorkbookReader, DamagedAnywhereIsReadOrRefusedWithAReason) {
  // One cell needs the shared strings and the other a date format, so damage to either of those
  // members can matter to the reading of this sheet.
  const std::string rows =
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" s=\"2\"><v>5</v></c></row>";
  const std::string good = zip_of(xlsx_members(sheet_xml(rows), kShared, kStyles));
  size_t refused = 0;
  // Every third byte is enough to touch all members and the directory at the end, and keeps down
  // the number of archives to read, which is two for each position.
  for (size_t at = 0; at < good.size(); at += 3) {
    // The first variant ends before the byte, at 0 even as an empty input; the second keeps the
    // length and puts FF in its place. At the last byte at + 1 equals the size, which substr
    // allows and answers with an empty string.
    for (const std::string& bytes : {good.substr(0, at), good.substr(0, at) + '\xFF' + good.substr(at + 1)}) {
      workbook book;
      std::string error;
      // A changed byte may lie where it does no harm, so a successful read is no failure, and what
      // was read is not compared.
      if (evaluation::import::read_workbook_bytes(bytes, book, error)) continue;
      ++refused;
      EXPECT_FALSE(error.empty()) << "cut or changed at " << at;
    }
  }
  // The cuts alone give one refusal per position. With a size of 3001 that is 1001 against a bound
  // of 1000; with 3000 it is 1000 against 1000, so at least one changed byte must be refused as
  // well.
  EXPECT_GT(refused, good.size() / 3);  // every cut short archive is refused
}

TEST_F(WorkbookReader, RefusesWhatIsNoRegularFileWithoutWaiting) {
  // Opening a pipe for reading normally blocks until someone opens it for writing, which nobody
  // does here. A reader that opened it in the plain way would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo("pipe.xlsx", 0600), 0);
  workbook book;
  std::string error;
  EXPECT_FALSE(read_workbook("pipe.xlsx", book, error));
  EXPECT_EQ(error, "not a regular file");
  // The same error string is used again, so this also checks that a new message replaces the old
  // one and is not added to it.
  EXPECT_FALSE(read_workbook("missing.xlsx", book, error));
  EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
