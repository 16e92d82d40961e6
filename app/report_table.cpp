/*
 * Fills the table that ties each report option to the command_line field holding its file name and
 * to the function that writes it.
 */
#include "app/report_table.h"

#include "app/command_line.h"
#include "app/csv_report.h"
#include "app/html_report.h"
#include "app/xlsx_report.h"

namespace evaluation {

// write_reports pairs row i with run.report_files[i], so the order of the rows matters.
const std::array<report_type, kReportCount> kReports = {{
    {"--html", &command_line::html_file, "also write the ranking as a printable HTML page", write_html_page},
    {"--csv", &command_line::csv_file, "also write every athlete of the table as CSV", write_csv_table},
    {"--xlsx", &command_line::xlsx_file, "also write every athlete as a spreadsheet, a sheet per gender",
     write_xlsx_workbook},
    {"--csv-excel", &command_line::excel_csv_file,
     "the CSV table for spreadsheet programs: semicolons,\nUTF-8 with a byte order mark",
     write_excel_csv_table},
}};

}  // namespace evaluation
