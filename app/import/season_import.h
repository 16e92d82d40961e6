// evaluate --import: the competition files of a season from the
// organiser's spreadsheet.
//
// The source is an xlsx or ods workbook (one sheet per competition), one
// CSV file (named for its competition: WKN3.csv, 3.csv), or a folder, of
// which the files WKN<n>.csv (any letter case) are read. All of it is read
// and checked first (sheet_check.h); then:
//   - a sheet that names no competition, names one that is not evaluated,
//     names one that another sheet names too, or that the check refuses
//     stops the import: every refused sheet and cell is listed on the
//     diagnostics stream and no file is written, so that the evaluation
//     never runs on a season of which a part was left out;
//   - a WKN<n>.dbf that is there already stops it too, naming the file,
//     unless force is set;
//   - otherwise each competition's file is written whole
//     (competition_writer.h); a competition without a sheet keeps its file
//     as it is, which is said. A file that cannot be written keeps its old
//     bytes and is named (those written before it stay written), and the
//     import fails, so that no evaluation runs on a mixed season.
// Messages go to the diagnostics stream, each beginning "evaluate: ", so
// that the console of the evaluation that may follow stays as it is; a
// control character from the source is shown there as an escape ("\n",
// "\x1B").
#pragma once

#include <cstdio>
#include <string>

#include "platform/dos.h"

namespace evaluation::import {

struct import_request {
  std::string source;
  bool force = false;  // existing competition files are replaced
};

// True when every competition of the source was written.
bool import_season(dos::services& services, const import_request& request, std::FILE* diagnostics);

}  // namespace evaluation::import
