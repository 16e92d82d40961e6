// The run sequence: ten first sort runs turn each competition's dBASE file
// into 80-column text lines, two second runs merge, sort and filter the
// lines of each gender. The engine's count and status of every run are
// printed as they come; a failed run does not stop the sequence, but it
// keeps its S<n>.t (or its sorted file) out of what is ranked.
//
// Before its run, each competition file's own header is looked at (see
// competition_header.h): it may change the header bytes the run skips,
// refuse the file, and name the code page of its names. Records that carry
// the dBASE deletion mark '*' in their first byte are left out by the
// first run's OMIT.
#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/competition_header.h"
#include "app/evaluation.h"
#include "app/file_checks.h"
#include "engine/core/run_options.h"
#include "engine/core/status_codes.h"
#include "engine/run_sort.h"
#include "platform/dos.h"

namespace evaluation {

namespace {

constexpr size_t kInputSpecSize = 150;
constexpr size_t kOutputNameSize = 16;
constexpr size_t kControlSize = 250;

// The first runs' text, used as a format with the header bytes to skip and
// the competition number: "%2.2d" becomes its two digits in the label.
constexpr char kFirstRunStatements[] =
    "FILETYPE (FIX, 138) B(%u,D) OMIT (1,1,C,EQ,\"*\") S(26,4,C,D, 88,4,C,D)"
    "OUTREC  (1,25,\" \",32,25,\"Wk.%2.2d  Jg.\" ,27,4,\"  \",89,4,\" Punkte\",CRLF)";
// The second runs' text; it holds no conversion.
constexpr char kSecondRunStatements[] =
    "FILETYPE (TXT) S(60,4,C,D, 1,15,C,D, 68,3,C,D)"
    "OMIT (68,3,C,EQ,\"  0\")";
// "%u" grows by at most three characters, "%2.2d" shrinks by three.
static_assert(sizeof kFirstRunStatements + 3 <= kControlSize);

// The first run's text for fields that stand elsewhere: the same keys and
// the same output line, each taken from the field that the designed
// position reads. A key or item that spans two adjacent fields in the
// designed layout is split in two where they are apart (a descending key
// split in two orders as the whole did).
std::string moved_fields_statements(const first_run_layout& layout, int competition) {
  const field_positions& at = layout.positions;
  const auto item = [](unsigned position, unsigned length) {
    return std::to_string(position) + "," + std::to_string(length);
  };
  // Key 1: the last byte of NAME and the first three of JAHRGANG; key 2:
  // the last byte of ORT and PUNKTE.
  std::string keys =
      at.year == at.name + 25 ? item(at.name + 24u, 4) : item(at.name + 24u, 1) + ",C,D, " + item(at.year, 3);
  keys += ",C,D, ";
  keys += at.points == at.place + 18 ? item(at.place + 17u, 4)
                                     : item(at.place + 17u, 1) + ",C,D, " + item(at.points, 3);
  keys += ",C,D";
  // The line: the deletion mark and 24 bytes of NAME, VEREIN, the label,
  // JAHRGANG, PUNKTE and WERTUNG.
  const std::string name = at.name == 2 ? item(1, 25) : item(1, 1) + "," + item(at.name, 24);
  const std::string points =
      at.rating == at.points + 3 ? item(at.points, 4) : item(at.points, 3) + "," + item(at.rating, 1);
  char label[32];
  std::snprintf(label, sizeof label, "\"Wk.%2.2d  Jg.\"", competition);
  return "FILETYPE (FIX, " + std::to_string(layout.record_length) + ") B(" + std::to_string(layout.bypass) +
         ",D) OMIT (1,1,C,EQ,\"*\") S(" + keys + ")OUTREC (" + name + ",\" \"," + item(at.club, 25) + "," +
         label + "," + item(at.year, 4) + ",\"  \"," + points + ",\" Punkte\",CRLF)";
}
static_assert(sizeof kSecondRunStatements <= kControlSize);

constexpr int kLastCompetition = 22;
constexpr int kFemaleCompetitions[] = {3, 7, 9, 17, 21};
constexpr int kMaleCompetitions[] = {4, 8, 10, 18, 22};

gender gender_of(int competition) {
  for (const int n : kFemaleCompetitions)
    if (n == competition) return female;
  return male;
}

std::vector<int> competitions_of(gender which) {
  return which == female ? std::vector<int>(std::begin(kFemaleCompetitions), std::end(kFemaleCompetitions))
                         : std::vector<int>(std::begin(kMaleCompetitions), std::end(kMaleCompetitions));
}

std::string competition_file(int competition) { return "WKN" + std::to_string(competition) + ".dbf"; }

// A gender is part of the season when one of its competition files is
// here (in any letter case, as it would be opened).
void find_season(evaluation_run& run) {
  for (const gender which : {male, female}) {
    bool any = false;
    for (const int n : competitions_of(which)) {
      dos::file_identity identity;
      run.dos.identify(competition_file(n).c_str(), identity);
      any = any || identity.exists;
    }
    run.in_season[static_cast<size_t>(which)] = any;
  }
}

bool is_evaluated(int competition) {
  for (const int n : kFemaleCompetitions)
    if (n == competition) return true;
  for (const int n : kMaleCompetitions)
    if (n == competition) return true;
  return false;
}

void print_first_run(evaluation_run& run, int competition, int16_t count, int16_t status) {
  std::fprintf(run.screen, "\n1.Sortlauf      Wettkampf = %d", competition);
  std::fprintf(run.screen, "     Anzahl Records = %d", count);
  std::fprintf(run.screen, "     Status Code    = %d", status);
}

// Why a run failed, in words: the file (or folder) and the system's
// reason where the engine kept them, then the status with its meaning.
std::string failure_reason(int16_t status, const engine::failure_facts& facts) {
  const auto code = static_cast<uint16_t>(status);
  const std::string meaning = "status " + std::to_string(code) + ": " + engine::status::meaning(code);
  const std::string file = facts.file;
  const std::string folder = facts.folder;
  const std::string system = facts.system_error != 0 ? dos::error_text(facts.system_error) : "";
  const auto with_reason = [&](const std::string& text) {
    return system.empty() ? text : text + ": " + system;
  };
  std::string reason;
  switch (facts.cause) {
    case engine::failure_cause::file:
      if (!file.empty()) reason = file + ": " + (system.empty() ? "the file cannot be used" : system);
      break;
    case engine::failure_cause::name_too_long:
      if (!file.empty()) reason = file + ": the name is too long";
      break;
    case engine::failure_cause::not_writable:
      reason = file + ": may not be written" + (system.empty() ? "" : ": " + system);
      break;
    case engine::failure_cause::taken_name:
      reason = file + ": a link, a folder, a pipe or another user's file is at this name; it is left alone";
      break;
    case engine::failure_cause::temporary_output:
      reason = with_reason("the temporary output cannot be made in " + folder);
      break;
    case engine::failure_cause::merge_temporary:
      reason = with_reason("a temporary file of the merge in " + folder);
      break;
    default: break;
  }
  return reason.empty() ? meaning : reason + " (" + meaning + ")";
}

void first_run(evaluation_run& run, int competition) {
  char input_spec[kInputSpecSize];
  char output_name[kOutputNameSize];
  char control[kControlSize];
  std::snprintf(input_spec, sizeof input_spec, "WKN%d.dbf", competition);
  std::snprintf(output_name, sizeof output_name, "S%d.t", competition);

  // A FIFO, a socket or a device is read or written by nobody's leave: it
  // would stall the run in its open, so the run is not started.
  for (const char* name : {static_cast<const char*>(input_spec), static_cast<const char*>(output_name)}) {
    const std::string problem = special_file_problem(name);
    if (problem.empty()) continue;
    print_first_run(run, competition, 0, kNotRun);
    note(run,
         std::string(name) + " " + problem + "; competition " + std::to_string(competition) + " gets no run");
    run.summary.left_out("competition " + std::to_string(competition));
    run.run_failed = true;
    return;
  }

  competition_header header;
  const bool header_read = read_competition_header(run.dos, input_spec, header);
  if (header_read)
    if (const char* page = code_page_of_driver(header.language_driver))
      run.encoding.set_competition(competition, page);
  const first_run_layout layout = layout_of(header_read ? &header : nullptr);
  if (layout.refused) {
    print_first_run(run, competition, 0, kNotRun);
    note(run, std::string(input_spec) + ": " + layout.reason + "; competition " +
                  std::to_string(competition) + " gets no run");
    run.summary.left_out("competition " + std::to_string(competition));
    run.run_failed = true;
    return;
  }

  if (layout.designed()) {
    std::snprintf(control, sizeof control, kFirstRunStatements, static_cast<unsigned>(layout.bypass),
                  competition);
  } else {
    const std::string text = moved_fields_statements(layout, competition);
    // Positions of at most five digits keep the text well inside its buffer.
    assert(text.size() < sizeof control);
    std::snprintf(control, sizeof control, "%s", text.c_str());
  }
  int16_t count = 0;
  int16_t status = 0;
  engine::failure_facts facts;
  engine::run_options options = run.sort_options;
  options.failure = &facts;
  // The engine's own console lines go straight to the console.
  std::fflush(run.screen);
  engine::run_sort_with(run.dos, options, input_spec, output_name, control, &count, &status, nullptr);
  print_first_run(run, competition, count, status);
  run.first_run_succeeded[static_cast<size_t>(competition)] = status == 0;
  // The files of a gender that is not part of the season are missing by
  // the season's nature.
  if (status != 0 && run.in_season[static_cast<size_t>(gender_of(competition))]) {
    run.run_failed = true;
    note(run, "competition " + std::to_string(competition) + ": " + failure_reason(status, facts));
    run.summary.left_out("competition " + std::to_string(competition));
  }
}

void second_run(evaluation_run& run, gender which, const char* progress, const char* output_name,
                const char* control) {
  const std::string sorted = output_name;
  const bool in_season = run.in_season[static_cast<size_t>(which)];
  std::string inputs;
  std::vector<int> left_out;
  for (const int n : competitions_of(which)) {
    if (run.first_run_succeeded[static_cast<size_t>(n)])
      inputs += (inputs.empty() ? "S" : "+S") + std::to_string(n) + ".T";
    else left_out.push_back(n);
  }
  const std::string problem = special_file_problem(output_name);

  std::fputs(progress, run.screen);
  int16_t count = 0;
  int16_t status = kNotRun;
  engine::failure_facts facts;
  if (!inputs.empty() && problem.empty()) {
    char input_spec[kInputSpecSize];
    std::snprintf(input_spec, sizeof input_spec, "%s", inputs.c_str());
    engine::run_options options = run.sort_options;
    options.failure = &facts;
    std::fflush(run.screen);
    engine::run_sort_with(run.dos, options, input_spec, output_name, control, &count, &status, nullptr);
  }
  std::fputs("\n2.Sortlauf ", run.screen);
  std::fprintf(run.screen, "       Anzahl Records =%d", count);
  std::fprintf(run.screen, "       Status Code    =%d", status);
  run.sorted_file_current[static_cast<size_t>(which)] = status == 0;

  if (!in_season) {
    std::string files;
    for (const int n : competitions_of(which)) files += (files.empty() ? "" : ", ") + competition_file(n);
    note(run, "none of " + files + " is here: the season is ranked without " +
                  (which == female ? "the women" : "the men"));
    return;
  }
  for (const int n : left_out)
    note(run, "competition " + std::to_string(n) + " is left out of " + sorted +
                  ": its first run did not succeed");
  if (inputs.empty()) note(run, "no first run of " + sorted + " succeeded; its second run was not started");
  else if (!problem.empty()) note(run, sorted + " " + problem + "; its second run was not started");
  else if (status != 0)
    note(run, "the second run of " + sorted + " failed: " + failure_reason(status, facts));
  if (status != 0) run.run_failed = true;
}

}  // namespace

void run_sequence(evaluation_run& run) {
  find_season(run);
  for (int competition = 1; competition <= kLastCompetition; ++competition)
    if (is_evaluated(competition)) first_run(run, competition);

  char control[kControlSize];
  std::snprintf(control, sizeof control, kSecondRunStatements);
  second_run(run, female, "\nSortierung läuft... Weiblich\n", "sorted.w", control);
  second_run(run, male, "\nSortierung läuft... Männlich\n", "sorted.m", control);
  std::fflush(run.screen);
}

}  // namespace evaluation
