#include "app/xlsx_report.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <string>

#include "app/code_page.h"
#include "app/csv_report.h"
#include "app/whole_file.h"

namespace evaluation {

namespace {

// The paper size codes of the format: 9 is A4.
constexpr uint8_t kPaperA4 = 9;
// The widest the note column gets, in characters.
constexpr size_t kNoteWidth = 48;

// One sheet: the header row, then a row per athlete; the widths follow
// the widest text of each column.
bool write_sheet(lxw_workbook* book, const gender_section& section, int season_year, lxw_format* bold,
                 lxw_format* marked) {
  lxw_worksheet* sheet = workbook_add_worksheet(book, section.title.c_str());
  if (!sheet) return false;
  const std::vector<std::string> header = table_header();
  std::vector<size_t> widths(header.size(), 0);
  bool ok = true;
  const auto text = [&](lxw_row_t row, size_t column, const std::string& value, lxw_format* format) {
    widths[column] = std::max(widths[column], character_count(value));
    ok = ok && worksheet_write_string(sheet, row, static_cast<lxw_col_t>(column), value.c_str(), format) ==
                   LXW_NO_ERROR;
  };
  const auto number = [&](lxw_row_t row, size_t column, long value) {
    widths[column] = std::max(widths[column], std::to_string(value).size());
    ok = ok && worksheet_write_number(sheet, row, static_cast<lxw_col_t>(column), static_cast<double>(value),
                                      nullptr) == LXW_NO_ERROR;
  };
  for (size_t c = 0; c < header.size(); ++c) text(0, c, header[c], bold);
  lxw_row_t row = 1;
  for (const report_row& r : section.rows) {
    size_t c = 0;
    text(row, c++, section.title, nullptr);
    text(row, c++, r.group_year, nullptr);
    number(row, c++, r.place);
    text(row, c++, r.name, nullptr);
    if (r.year.empty()) ++c;
    else if (r.year.find_first_not_of("0123456789") == std::string::npos) number(row, c++, std::stol(r.year));
    else text(row, c++, r.year, nullptr);
    text(row, c++, r.club, nullptr);
    for (size_t k = 0; k < static_cast<size_t>(kCountedResults); ++k) {
      if (k < r.results.size()) {
        text(row, c++, r.results[k].competition, nullptr);
        number(row, c++, r.results[k].points);
      } else {
        c += 2;
      }
    }
    number(row, c++, r.total);
    number(row, c++, season_year);
    if (!r.differing.empty()) text(row, c, r.differing, marked);
    ++c;
    ++row;
  }
  // The note may be long: its column is kept narrow enough for the page
  // and the note wraps inside it.
  widths.back() = std::min(widths.back(), kNoteWidth);
  for (size_t c = 0; c < widths.size(); ++c)
    ok = ok && worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                    static_cast<double>(widths[c]) + 2, nullptr) == LXW_NO_ERROR;
  worksheet_freeze_panes(sheet, 1, 0);
  // Printed: A4 landscape, all columns on one page wide, as many pages
  // down as it takes, each with the column names and a head and foot
  // that say what the page is.
  worksheet_set_landscape(sheet);
  worksheet_set_paper(sheet, kPaperA4);
  worksheet_fit_to_pages(sheet, 1, 0);
  ok = ok && worksheet_repeat_rows(sheet, 0, 0) == LXW_NO_ERROR;
  const std::string head = "&LDie besten Leistungen in 4 Wettkämpfen&C&\"-,Bold\"" + section.title +
                           "&RSaison " + std::to_string(season_year);
  ok = ok && worksheet_set_header(sheet, head.c_str()) == LXW_NO_ERROR;
  ok = ok && worksheet_set_footer(sheet, "&CSeite &P von &N") == LXW_NO_ERROR;
  return ok;
}

}  // namespace

bool write_xlsx_workbook(dos::services& dos, const std::string& file, const ranking_report& ranking,
                         std::string& reason) {
  const auto write = [&](const std::string& path, std::string& why) {
    lxw_workbook* book = workbook_new(path.c_str());
    if (!book) {
      why = "the spreadsheet library could not start the workbook";
      return false;
    }
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    // The note on lines that differ stands out in the row it marks.
    lxw_format* marked = workbook_add_format(book);
    format_set_bg_color(marked, 0xFFE699);
    format_set_text_wrap(marked);
    bool ok = true;
    for (const gender_section& section : ranking.sections)
      ok = ok && write_sheet(book, section, ranking.season_year, bold, marked);
    lxw_doc_properties properties = {};
    const std::string title =
        "Die besten Leistungen in 4 Wettkämpfen – Saison " + std::to_string(ranking.season_year);
    properties.title = const_cast<char*>(title.c_str());
    workbook_set_properties(book, &properties);
    // The workbook is written (and freed) when it is closed, also after a
    // failure above.
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) why = std::string("the spreadsheet library failed: ") + lxw_strerror(closed);
    else if (!ok) why = "the spreadsheet library refused a cell or a sheet";
    return ok && closed == LXW_NO_ERROR;
  };
  return write_whole_file(dos, file, write, reason);
}

}  // namespace evaluation
