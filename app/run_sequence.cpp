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
#include "app/result_line.h"
#include "engine/core/run_options.h"
#include "engine/failure_text.h"
#include "engine/run_sort.h"
#include "platform/dos.h"

namespace evaluation {

namespace {

constexpr size_t kInputSpecSize = 150;
constexpr size_t kOutputNameSize = 16;
constexpr size_t kControlSize = 250;

// The first runs' text for the fixed layout, used as a format with the
// header bytes to skip; the output statement follows it.
constexpr char kFirstRunStatements[] =
    "FILETYPE (FIX, 138) B(%u,D) OMIT (1,1,C,EQ,\"*\") S(26,4,C,D, 88,4,C,D)OUTREC (%s)";
// The fixed layout's record bytes of each field of the line.
const result_line::line_sources kFixedSources = {"1,25", "32,25", "27,4", "89,4"};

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
  return "FILETYPE (FIX, " + std::to_string(layout.record_length) + ") B(" + std::to_string(layout.bypass) +
         ",D) OMIT (1,1,C,EQ,\"*\") S(" + keys + ")OUTREC (" +
         result_line::output_items({name, item(at.club, 25), item(at.year, 4), points}, competition) + ")";
}
// A gender is part of the season when one of its competition files is
// here (in any letter case, as it would be opened).
void find_season(evaluation_run& run) {
  for (const gender_files& files : kGenders) {
    bool any = false;
    for (const int n : competitions_of(files.which)) {
      dos::file_identity identity;
      run.dos.identify(competition_file(n).c_str(), identity);
      any = any || identity.exists;
    }
    run.in_season[static_cast<size_t>(files.which)] = any;
  }
}

void print_first_run(evaluation_run& run, int competition, int16_t count, int16_t status) {
  std::fprintf(run.screen, "\n1.Sortlauf      Wettkampf = %d", competition);
  std::fprintf(run.screen, "     Anzahl Records = %d", count);
  std::fprintf(run.screen, "     Status Code    = %d", status);
}

// Why a run failed, in the words sortrun uses: what the engine kept of
// the failure (the file or folder and the system's reason), then the
// status with its meaning.
std::string failure_reason(int16_t status, const engine::failure_facts& facts) {
  const engine::failure_description words = engine::describe_failure(static_cast<uint16_t>(status), facts);
  std::string reason = words.cause.empty() ? words.status : words.cause + " (" + words.status + ")";
  if (!words.conflict.empty()) reason += ": " + words.conflict;
  return reason;
}

void first_run(evaluation_run& run, int competition) {
  char input_spec[kInputSpecSize];
  char output_name[kOutputNameSize];
  char control[kControlSize];
  std::snprintf(input_spec, sizeof input_spec, "%s", competition_file(competition).c_str());
  std::snprintf(output_name, sizeof output_name, "%s", first_run_file(competition).c_str());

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
    const std::string items = result_line::output_items(kFixedSources, competition);
    // A bypass of at most five digits and a two-digit label keep the text inside its buffer.
    [[maybe_unused]] const int length = std::snprintf(control, sizeof control, kFirstRunStatements,
                                                      static_cast<unsigned>(layout.bypass), items.c_str());
    assert(length > 0 && static_cast<size_t>(length) < sizeof control);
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

void second_run(evaluation_run& run, const gender_files& files, const char* control) {
  const gender which = files.which;
  const char* output_name = files.sorted_file;
  const std::string sorted = output_name;
  const bool in_season = run.in_season[static_cast<size_t>(which)];
  std::string inputs;
  std::vector<int> left_out;
  for (const int n : competitions_of(which)) {
    if (run.first_run_succeeded[static_cast<size_t>(n)])
      inputs += (inputs.empty() ? "" : "+") + second_run_input(n);
    else left_out.push_back(n);
  }
  const std::string problem = special_file_problem(output_name);

  std::fprintf(run.screen, "\nSortierung läuft... %s\n", files.title);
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
    std::string names;
    for (const int n : competitions_of(which)) names += (names.empty() ? "" : ", ") + competition_file(n);
    note(run, "none of " + names + " is here: the season is ranked without " + files.people);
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
  for (const competition& c : kCompetitions) first_run(run, c.number);

  const std::string statements = result_line::second_run_statements();
  assert(statements.size() < kControlSize);
  char control[kControlSize];
  std::snprintf(control, sizeof control, "%s", statements.c_str());
  for (const gender_files& files : kGenders) second_run(run, files, control);
  std::fflush(run.screen);
}

}  // namespace evaluation
