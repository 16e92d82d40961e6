#!/usr/bin/env python3
"""Writes the seed corpus of import_fuzz into tests/fuzz/import_corpus: a
small xlsx workbook (deflated, and the same stored, so that mutations
reach its XML), a small ods workbook and a CSV file, each with a header
row, a start, a date and the kinds of cells the readers know. The zip
members carry a fixed time, so the same script writes the same bytes.
"""
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "import_corpus")

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"
TABLE = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"


def archive(name, members, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(os.path.join(CORPUS, name), "w") as z:
        for member, content in members:
            info = zipfile.ZipInfo(member, date_time=(2001, 4, 28, 12, 0, 0))
            info.compress_type = zipfile.ZIP_STORED if member == "mimetype" else method
            z.writestr(info, content)


XLSX = [
    ("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>'),
    ("_rels/.rels", f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" Type="{REL}/officeDocument" '
                    'Target="xl/workbook.xml"/></Relationships>'),
    ("xl/workbook.xml", f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><sheets>'
                        '<sheet name="WKN3" sheetId="1" r:id="rId1"/></sheets></workbook>'),
    ("xl/_rels/workbook.xml.rels",
     f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
     f'<Relationship Id="rId2" Type="{REL}/sharedStrings" Target="sharedStrings.xml"/>'
     f'<Relationship Id="rId3" Type="{REL}/styles" Target="styles.xml"/></Relationships>'),
    ("xl/sharedStrings.xml", f'<sst xmlns="{MAIN}"><si><t>Name</t></si><si><t>Jahrgang</t></si><si><t>Verein</t>'
                             '</si><si><t>Punkte</t></si><si><r><t>M\u00fc</t></r><r><t>ller, Anna</t></r></si></sst>'),
    ("xl/styles.xml", f'<styleSheet xmlns="{MAIN}"><numFmts><numFmt numFmtId="164" formatCode="dd/mm/yyyy"/>'
                      '</numFmts><cellXfs><xf numFmtId="0"/><xf numFmtId="164"/></cellXfs></styleSheet>'),
    ("xl/worksheets/sheet1.xml",
     f'<worksheet xmlns="{MAIN}"><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>'
     '<c r="C1" t="s"><v>2</v></c><c r="D1" t="s"><v>3</v></c></row><row r="2"><c r="A2" t="s"><v>4</v></c>'
     '<c r="B2"><v>1993</v></c><c r="C2" t="inlineStr"><is><t>TSV</t></is></c><c r="D2" s="1"><v>45</v></c></row>'
     '</sheetData></worksheet>'),
]

ODS_CONTENT = (
    f'<office:document-content xmlns:office="{OFFICE}" xmlns:table="{TABLE}" xmlns:text="{TEXT}"><office:body>'
    '<office:spreadsheet><table:table table:name="Wettkampf 4"><table:table-row>'
    + "".join(f'<table:table-cell office:value-type="string"><text:p>{h}</text:p></table:table-cell>'
              for h in ("Name", "Geburtsjahr", "Verein", "Punkte"))
    + '</table:table-row><table:table-row table:number-rows-repeated="2"><table:table-cell '
    'office:value-type="string"><text:p>Tom<text:s text:c="2"/>Bauer</text:p></table:table-cell>'
    '<table:table-cell office:value-type="float" office:value="1990"/><table:table-cell '
    'table:number-columns-repeated="1"/><table:table-cell office:value-type="date" office:date-value="2001-01-01">'
    '<text:p>01.01.01</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet>'
    '</office:body></office:document-content>')

CSV = (b'\xef\xbb\xbfName;Jahrgang;Verein;Punkte\r\n"Mueller; ""Anna""";1993;TSV;45\r\n;;;\r\n'
       b'Eva;19x5;"SC\r\nBerg";1000\r\n')


def main():
    os.makedirs(CORPUS, exist_ok=True)
    archive("sheet.xlsx", XLSX)
    archive("stored.xlsx", XLSX, zipfile.ZIP_STORED)
    archive("sheet.ods", [("mimetype", "application/vnd.oasis.opendocument.spreadsheet"), ("content.xml", ODS_CONTENT)])
    with open(os.path.join(CORPUS, "sheet.csv"), "wb") as f:
        f.write(CSV)


if __name__ == "__main__":
    main()
