// The ranking as a spreadsheet (--xlsx FILE), an Office Open XML workbook
// written by libxlsxwriter: one sheet per gender ("Männlich" first, then
// "Weiblich"), each with the columns of the CSV table (see csv_report.h)
// and every athlete in the order of best.txt. The header row stays in view
// when the sheet is scrolled (frozen panes); places, years of birth,
// points, totals and the season year are numbers, the group, names, clubs
// and competition labels text; the note on an athlete whose lines differ
// in year of birth or club has a coloured cell; every column is as wide as its widest
// text. Each sheet prints on A4 in landscape, one page wide, the header
// row on every page, the gender and the season in the page head and
// "Seite n von m" in its foot. A gender that was not ranked gets a sheet with the header row
// alone. The file is written whole or not at all (whole_file.h).
#pragma once

#include <string>
#include <vector>

#include "app/evaluation.h"
#include "app/report_rows.h"

namespace evaluation {

// Writes the workbook to file; false, with the reason, when it could not
// be written completely.
bool write_xlsx_workbook(dos::services& dos, const std::string& file, const ranking_report& ranking,
                         std::string& reason);

}  // namespace evaluation
