// The ranking as a CSV table (--csv FILE): every athlete of both tables,
// not only the places that best.txt lists, men first, in the order of
// best.txt.
//
// Format: RFC 4180. One header line, then one line per athlete, each
// ending in CR LF; a field that holds a comma, a double quote, a CR or an
// LF is enclosed in double quotes, its double quotes doubled (a line
// feed inside a field is written as CR LF). UTF-8
// without a byte order mark. Columns:
//   Geschlecht, Jahrgang (the group: "1993", "1981 und älter"), Platz,
//   Name, Geburtsjahr (as it stands in the file; empty when blank),
//   Verein, then Wettkampf 1, Punkte 1 ... Wettkampf 4, Punkte 4 (the
//   counted competitions, empty where fewer were counted), Summe, Saison
//   (the season year the groups are counted from), Abweichende Angaben
//   (empty, or how the lines gathered into the athlete differ in year of
//   birth or club, which marks possible namesakes: see report_rows.h).
// A gender that was not ranked has no lines.
//
// The table for spreadsheet programs (--csv-excel FILE) has the same lines
// and fields, separated by semicolons (and quoted where they hold one),
// in UTF-8 behind a byte order mark, lines ending in CR LF: what a
// spreadsheet program set up for German opens as it stands.
#pragma once

#include <string>
#include <vector>

#include "app/evaluation.h"
#include "app/report_rows.h"

namespace evaluation {

// One CSV field, quoted where RFC 4180 asks for it (it holds the
// separator, a double quote, a CR or an LF).
std::string csv_field(const std::string& text, char separator = ',');

// The names of the columns.
std::vector<std::string> table_header();

// Writes the table to file; false, with the reason, when it could not be
// created or written completely.
bool write_csv_table(dos::services& dos, const std::string& file, const ranking_report& ranking,
                     std::string& reason);

// Writes the table for spreadsheet programs to file.
bool write_excel_csv_table(dos::services& dos, const std::string& file, const ranking_report& ranking,
                           std::string& reason);

}  // namespace evaluation
