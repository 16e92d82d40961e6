// The ranking as an HTML page (--html FILE): one self-contained page (no
// script, no link to anything outside it, its style inside) that prints
// on A4 in landscape.
//
// It shows both genders, men first, each starting on a new printed page;
// per year group a heading ("Jahrgang 1993") and the athletes that
// best.txt lists, in the same order: place, name, year of birth, club, the
// counted competitions with their points, and the total. A gender that was
// not ranked says so instead. Texts are UTF-8 and escaped for HTML.
//
// The page is laid out in printed pages here, not by the browser: every
// line of a table (a heading of a year group or an athlete) has one fixed
// height, so a printed page holds kLinesPerPage of them. Each printed page
// is a block of its own with a head that names the gender, the season and
// "Seite n von m", and the column names above its lines. A page does not
// end with a group's heading; a group that goes on from the page before is
// headed again, with "(Fortsetzung)". Column widths are fixed and add up
// to less than the printable width; a text too long for its column is cut
// inside it, so no column reaches past the page's edge.
#pragma once

#include <string>
#include <vector>

#include "app/evaluation.h"
#include "app/report_rows.h"

namespace evaluation {

// Lines of a table on one printed page.
constexpr int kLinesPerPage = 26;

// A text with & < > " ' escaped.
std::string html_escaped(const std::string& text);

// The page as text.
std::string html_page(int season_year, const std::vector<gender_section>& sections);

// Writes the page to file; false, with the reason, when it could not be
// created or written completely.
bool write_html_page(dos::services& dos, const std::string& file, const ranking_report& ranking,
                     std::string& reason);

}  // namespace evaluation
