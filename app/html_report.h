// The ranking as an HTML page (--html FILE): one self-contained page (no
// script, no link to anything outside it, its style inside) that prints
// well on A4 in landscape.
//
// It shows the season year and both genders, men first, each starting on
// a new printed page; per year group a heading ("Jahrgang 1993") and a
// table of the athletes that best.txt lists, in the same order: place,
// name, year of birth, club, the counted competitions with their points,
// and the total. A gender that was not ranked says so instead. Texts are
// UTF-8 and escaped for HTML.
#pragma once

#include <string>
#include <vector>

#include "app/evaluation.h"
#include "app/report_rows.h"

namespace evaluation {

// A text with & < > " ' escaped.
std::string html_escaped(const std::string& text);

// The page as text.
std::string html_page(int season_year, const std::vector<gender_section>& sections);

// Writes the page to run.html_file; false when it could not be created or
// written completely.
bool write_html_page(evaluation_run& run, const std::vector<gender_section>& sections);

}  // namespace evaluation
