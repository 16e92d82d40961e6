/*
 * Turns a list of ranked sections into one HTML text and writes it to a file. Each section is cut
 * into pages of lines before any markup is written, because the head of each page names the total
 * number of pages. The helpers append to one string and leave elements open that html_page closes,
 * so they must run in the order page_head, table_head, table_row.
 */
#include "app/html_report.h"

#include "app/file_checks.h"
#include "app/text_file.h"

namespace evaluation {

namespace {

// A4 landscape is 297 x 210 mm; inside the margins 273 x 192 mm. The
// columns take 263 mm, the head of a page 12 mm, the column names and the
// lines 6 mm each: 12 + 27 x 6 = 174 mm of 192.
constexpr char kStyle[] =
    "@page { size: A4 landscape; margin: 9mm 12mm; }\n"
    "body { font-family: 'DejaVu Sans', 'Liberation Sans', Arial, sans-serif; font-size: 8.5pt;"
    " color: #000; margin: 0; }\n"
    "section.page { break-after: page; }\n"
    "section.page:last-child { break-after: auto; }\n"
    "header { display: flex; justify-content: space-between; align-items: baseline; height: 10mm;"
    " margin-bottom: 2mm; border-bottom: 0.5mm solid #000; }\n"
    "header h1 { font-size: 12pt; margin: 0; }\n"
    "header h2 { font-size: 12pt; margin: 0; }\n"
    "header .season, header .number { font-size: 10pt; }\n"
    "table { border-collapse: collapse; table-layout: fixed; width: 263mm; }\n"
    "col.place { width: 13mm; } col.name { width: 56mm; } col.year { width: 12mm; }\n"
    "col.club { width: 56mm; } col.competition { width: 10mm; } col.points { width: 17mm; }\n"
    "col.total { width: 18mm; }\n"
    "tr { height: 6mm; break-inside: avoid; }\n"
    "th, td { border-bottom: 0.3mm solid #999; padding: 0 1.5mm; text-align: left; white-space: nowrap;"
    " overflow: hidden; text-overflow: ellipsis; line-height: 5.5mm; }\n"
    "thead th { font-weight: bold; border-bottom: 0.5mm solid #000; }\n"
    "tr.group th { border-bottom: none; padding-top: 1mm; }\n"
    "h3 { font-size: 10pt; margin: 0; }\n"
    "td.number, th.number { text-align: right; }\n"
    "td.total { font-weight: bold; text-align: right; }\n"
    "p.none { font-style: italic; }\n"
    "@media screen { body { margin: 1em 2em; } section.page { margin-bottom: 2em; } }\n";

// Place, name, year and club, then two columns per counted result, then the total; a group heading
// spans them all. With four counted results that is 4 + 8 + 1 = 13.
constexpr int kColumns = 4 + 2 * kCountedResults + 1;

// One line of a printed page: a group's heading or an athlete.
struct page_line {
  // Not owned: it points into the section's rows, which must outlive the line unchanged.
  const report_row* row = nullptr;  // null: a heading
  std::string heading;
};

// The printed pages of one gender; a gender without lines has one page
// for its message.
std::vector<std::vector<page_line>> paginate(const gender_section& section) {
  std::vector<page_line> lines;
  // No group may have the number -1, or the first one would get no heading. Rows of a group must
  // stand together, since each change of number starts a heading.
  int group = -1;
  for (const report_row& row : section.rows) {
    if (row.group != group) {
      group = row.group;
      lines.push_back({nullptr, "Jahrgang " + row.group_year});
    }
    if (row.shown) lines.push_back({&row, ""});
  }
  std::vector<std::vector<page_line>> pages(1);
  std::string current_heading;
  for (const page_line& line : lines) {
    std::vector<page_line>* page = &pages.back();
    const bool heading = line.row == nullptr;
    // A heading needs a line below it on its page.
    const int needed = heading ? 2 : 1;
    // The lines on the page plus those needed must fit in 26. At 25 lines an athlete still fits
    // (26), but a heading does not (27) and opens the next page.
    if (static_cast<int>(page->size()) + needed > kLinesPerPage) {
      pages.emplace_back();
      // emplace_back may move the pages in memory, so the pointer is taken again.
      page = &pages.back();
      // The repeated heading uses up a line itself: a group of 30 on a fresh page gives its
      // heading and 25 athletes, then the repeated heading and the other 5.
      if (!heading) page->push_back({nullptr, current_heading + " (Fortsetzung)"});
    }
    // Kept without the suffix, so a group that runs over three pages is not marked twice.
    if (heading) current_heading = line.heading;
    page->push_back(line);
  }
  return pages;
}

// Leaves tbody and table open. The col elements must match the cells of table_row in number and
// order, because the fixed table layout takes its widths from them.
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
  // Runs over the counted results, not those present: where four count, an athlete with two gets
  // four blank cells, which keeps the total in the last column.
  for (size_t r = 0; r < static_cast<size_t>(kCountedResults); ++r) {
    if (r < row.results.size())
      page += "<td>" + html_escaped(row.results[r].competition) + "</td><td class=\"number\">" +
              std::to_string(row.results[r].points) + "</td>";
    else page += "<td></td><td></td>";
  }
  page += "<td class=\"total\">" + std::to_string(row.total) + "</td></tr>\n";
}

// season goes in unescaped: html_page builds it from a fixed word and a number.
void page_head(std::string& page, const gender_section& section, const std::string& season, int number,
               int pages) {
  page += "<section class=\"page\">\n<header><h1>Die besten Leistungen in 4 Wettkämpfen</h1><h2>" +
          html_escaped(section.title) + "</h2><span class=\"season\">" + season +
          "</span><span class=\"number\">Seite " + std::to_string(number) + " von " + std::to_string(pages) +
          "</span></header>\n";
}

}  // namespace

std::string html_escaped(const std::string& text) {
  std::string out;
  // One pass over the input, so the ampersand of an escape just written is not escaped again.
  // Bytes of longer UTF-8 sequences never equal these five ASCII characters, so umlauts pass
  // through whole.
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
  std::vector<std::vector<std::vector<page_line>>> laid_out;
  int pages = 0;
  for (const gender_section& section : sections) {
    laid_out.push_back(paginate(section));
    pages += static_cast<int>(laid_out.back().size());
  }
  std::string page = "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                     title + " – " + season + "</title>\n<style>\n" + kStyle + "</style>\n</head>\n<body>\n";
  // Counts on across the sections: with two pages for the first and one for the second, the last
  // head reads "Seite 3 von 3".
  int number = 0;
  for (size_t s = 0; s < sections.size(); ++s) {
    const gender_section& section = sections[s];
    for (const std::vector<page_line>& lines : laid_out[s]) {
      page_head(page, section, season, ++number, pages);
      if (!section.ranked) {
        page += "<p class=\"none\">Keine Wertung: " + html_escaped(section.file_name) +
                " wurde in dieser Auswertung nicht erstellt oder nicht gelesen.</p>\n";
      } else if (section.rows.empty()) {
        page += "<p class=\"none\">Keine Ergebnisse.</p>\n";
      }
      // A section without rows has one page without lines, which gets its message but no empty
      // table.
      if (!lines.empty()) {
        table_head(page);
        for (const page_line& line : lines) {
          if (line.row) table_row(page, *line.row);
          else
            page += "<tr class=\"group\"><th colspan=\"" + std::to_string(kColumns) + "\"><h3>" +
                    html_escaped(line.heading) + "</h3></th></tr>\n";
        }
        page += "</tbody>\n</table>\n";
      }
      page += "</section>\n";
    }
  }
  page += "</body>\n</html>\n";
  return page;
}

bool write_html_page(dos::services& dos, const std::string& file, const ranking_report& ranking,
                     std::string& reason) {
  text_writer out(dos);
  // Success needs both create and close to return true; either failure reaches the one exit below,
  // where the reason is made from the writer's error.
  if (out.create(file.c_str())) {
    const std::string page = html_page(ranking.season_year, ranking.sections);
    out.write(page.data(), page.size());
    if (out.close()) return true;
  }
  reason = write_failure_reason(file.c_str(), out.error());
  return false;
}

}  // namespace evaluation
