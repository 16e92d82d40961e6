#include "app/html_report.h"

#include "app/text_file.h"

namespace evaluation {

namespace {

constexpr char kStyle[] =
    "@page { size: A4 landscape; margin: 12mm 14mm; }\n"
    "body { font-family: 'DejaVu Sans', 'Liberation Sans', Arial, sans-serif; font-size: 9pt;"
    " color: #000; margin: 0; }\n"
    "h1 { font-size: 15pt; margin: 0 0 2mm; }\n"
    "p.season { margin: 0 0 5mm; }\n"
    "section.gender + section.gender { break-before: page; }\n"
    "h2 { font-size: 13pt; margin: 4mm 0 2mm; }\n"
    "h3 { font-size: 11pt; margin: 4mm 0 1mm; break-after: avoid; }\n"
    "table { border-collapse: collapse; width: 100%; table-layout: fixed; }\n"
    "col.place, col.year, col.total { width: 5%; }\n"
    "col.name, col.club { width: 22%; }\n"
    "col.competition { width: 3.5%; }\n"
    "col.points { width: 6%; }\n"
    "thead { display: table-header-group; }\n"
    "tr { break-inside: avoid; }\n"
    "th, td { border-bottom: 0.3mm solid #999; padding: 0.8mm 1.5mm; text-align: left;"
    " white-space: nowrap; }\n"
    "th { font-weight: bold; border-bottom: 0.5mm solid #000; }\n"
    "td.number, th.number { text-align: right; }\n"
    "td.total { font-weight: bold; text-align: right; }\n"
    "p.none { font-style: italic; }\n"
    "@media screen { body { margin: 1em 2em; max-width: 70em; } }\n";

void table_head(std::string& page) {
  page +=
      "<table>\n<colgroup><col class=\"place\"><col class=\"name\"><col class=\"year\"><col class=\"club\">";
  for (int r = 1; r <= kCountedResults; ++r) page += "<col class=\"competition\"><col class=\"points\">";
  page += "<col class=\"total\"></colgroup>\n";
  page += "<thead><tr><th class=\"number\">Platz</th><th>Name</th><th>Jg.</th><th>Verein</th>";
  for (int r = 1; r <= kCountedResults; ++r) page += "<th>Wk.</th><th class=\"number\">Punkte</th>";
  page += "<th class=\"number\">Summe</th></tr></thead>\n<tbody>\n";
}

void table_row(std::string& page, const report_row& row) {
  page += "<tr><td class=\"number\">" + std::to_string(row.place) + ".</td><td>" + html_escaped(row.name) +
          "</td><td>" + html_escaped(row.year) + "</td><td>" + html_escaped(row.club) + "</td>";
  for (size_t r = 0; r < static_cast<size_t>(kCountedResults); ++r) {
    if (r < row.results.size())
      page += "<td>" + html_escaped(row.results[r].competition) + "</td><td class=\"number\">" +
              std::to_string(row.results[r].points) + "</td>";
    else page += "<td></td><td></td>";
  }
  page += "<td class=\"total\">" + std::to_string(row.total) + "</td></tr>\n";
}

void section_body(std::string& page, const gender_section& section) {
  page += "<section class=\"gender\">\n<h2>" + html_escaped(section.title) + "</h2>\n";
  if (!section.ranked) {
    page += "<p class=\"none\">Keine Wertung: " + html_escaped(section.file_name) +
            " wurde in dieser Auswertung nicht erstellt oder nicht gelesen.</p>\n";
  } else if (section.rows.empty()) {
    page += "<p class=\"none\">Keine Ergebnisse.</p>\n";
  }
  bool open_table = false;
  int group = -1;
  for (const report_row& row : section.rows) {
    if (row.group != group) {
      if (open_table) page += "</tbody>\n</table>\n";
      open_table = false;
      group = row.group;
      page += "<h3>Jahrgang " + html_escaped(row.group_year) + "</h3>\n";
    }
    if (!row.shown) continue;
    if (!open_table) table_head(page);
    open_table = true;
    table_row(page, row);
  }
  if (open_table) page += "</tbody>\n</table>\n";
  page += "</section>\n";
}

}  // namespace

std::string html_escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string html_page(int season_year, const std::vector<gender_section>& sections) {
  const std::string title = "Die besten Leistungen in 4 Wettkämpfen";
  const std::string season = "Saison " + std::to_string(season_year);
  std::string page = "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                     title + " – " + season + "</title>\n<style>\n" + kStyle +
                     "</style>\n</head>\n<body>\n<h1>" + title + "</h1>\n<p class=\"season\">" + season +
                     "</p>\n";
  for (const gender_section& section : sections) section_body(page, section);
  page += "</body>\n</html>\n";
  return page;
}

bool write_html_page(evaluation_run& run, const std::vector<gender_section>& sections) {
  text_writer out(run.dos);
  if (!out.create(run.html_file.c_str())) return false;
  const std::string page = html_page(run.season_year, sections);
  out.write(page.data(), page.size());
  return out.close();
}

}  // namespace evaluation
