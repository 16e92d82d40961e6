// The run sequence: ten first sort runs turn each competition's dBASE file
// into 80-column text lines, two second runs merge, sort and filter the
// lines of each gender. The engine's count and status of every run are
// printed as they come; a failed run does not stop the sequence, but it
// keeps its S<n>.t (or its sorted file) out of what is ranked.
//
// Before its run, each competition file's own header is looked at (see
// first_run_layout.h): it may move the bytes the run reads and name the
// code page of its names; where that leaves something open, the records
// are looked at too (competition_records.h). A file is refused only when
// its records cannot hold what the run reads. After the run, a file that
// holds fewer records than its header counts is said on standard error.
// Records that carry the dBASE deletion mark '*' in their first byte are
// left out by the first run's OMIT.
#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/competition_header.h"
#include "app/competition_records.h"
#include "app/evaluation.h"
#include "app/file_checks.h"
#include "app/first_run_layout.h"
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

// Why a field wider than its fixed width cannot be read.
std::string spare_reason(const first_run_layout& layout, const records_check& check) {
  const field_place& place = layout.fields[check.spare_field];
  const std::string name = field_name(check.spare_field);
  return "its field " + name + " is " + std::to_string(place.length) + " bytes wide, " +
         std::to_string(place.spare()) + " more than the " + std::to_string(place.width) +
         " that are read, and record " + std::to_string(check.spare_record) + " holds text in them";
}

// Looks at the records where the layout leaves something open: refuses a
// wide field with text beyond its width (or that could not be looked at),
// takes a file that names no code page for UTF-8 when its text is.
void check_first_run_records(evaluation_run& run, int competition, const char* input_spec,
                             const competition_header& header, first_run_layout& layout) {
  const bool guess_encoding = header.language_driver == 0 && !run.encoding.default_chosen();
  if (layout.refused || (!layout.has_spare() && !guess_encoding)) return;
  const records_check check = check_records(run.dos, input_spec, layout, guess_encoding);
  if (check.spare_record != 0) {
    layout.refused = true;
    layout.reason = spare_reason(layout, check);
  } else if (check.read_failed && layout.has_spare()) {
    // Unchecked, a wide field might lose text in silence.
    layout.refused = true;
    layout.reason = "its records could not be read to see that its wide fields hold no more than is read";
  } else if (check.utf8) {
    run.encoding.set_competition(competition, "UTF-8");
  }
}

// Records that the header counts but the file does not hold: what is
// said of them and how the closing summary names them; both empty when
// nothing is missing.
struct missing_records {
  std::string message;
  std::string summary;
};

missing_records missing_records_of(const std::string& file, const competition_header& header,
                                   const first_run_layout& layout) {
  if (header.file_size == 0)
    return {"the file is empty: it holds no header and no records", file + " (empty)"};
  if (!header.header_read)
    return {"the file ends after " + std::to_string(header.file_size) + " bytes, inside its header",
            file + " (cut short in its header)"};
  const uint32_t data = header.file_size > layout.bypass ? header.file_size - layout.bypass : 0;
  const uint32_t there = layout.record_length == 0 ? 0 : data / layout.record_length;
  if (there >= header.record_count) return {};
  const uint32_t lost = header.record_count - there;
  return {"its header states " + std::to_string(header.record_count) + " records, but only " +
              std::to_string(there) + " whole records are there",
          std::to_string(lost) + (lost == 1 ? " record of " : " records of ") + file};
}

void first_run(evaluation_run& run, int competition) {
  char input_spec[kInputSpecSize];
  char output_name[kOutputNameSize];
  std::snprintf(input_spec, sizeof input_spec, "%s", competition_file(competition).c_str());
  std::snprintf(output_name, sizeof output_name, "%s", first_run_file(competition).c_str());
  const std::string file = input_spec;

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
  const bool opened = read_competition_header(run.dos, input_spec, header);
  first_run_layout layout = plan_first_run(opened ? &header : nullptr);
  if (header.header_read) {
    if (const char* page = code_page_of_driver(header.language_driver))
      run.encoding.set_competition(competition, page);
    check_first_run_records(run, competition, input_spec, header, layout);
  }
  if (layout.refused) {
    print_first_run(run, competition, 0, kNotRun);
    note(run, file + ": " + layout.reason + "; competition " + std::to_string(competition) + " gets no run");
    run.summary.left_out("competition " + std::to_string(competition));
    run.run_failed = true;
    return;
  }

  // The fixed layout and a moved one get their text from the same
  // builder; a run that takes the system's long names takes texts of
  // that length.
  const std::string control = first_run_statements(layout, competition);
  assert(control.size() <= engine::longest_text(run.sort_options));
  int16_t count = 0;
  int16_t status = 0;
  engine::failure_facts facts;
  engine::run_options options = run.sort_options;
  options.failure = &facts;
  // The engine's own console lines go straight to the console.
  std::fflush(run.screen);
  engine::run_sort_with(run.dos, options, input_spec, output_name, control.c_str(), &count, &status, nullptr);
  print_first_run(run, competition, count, status);
  run.first_run_succeeded[static_cast<size_t>(competition)] = status == 0;
  if (!layout.note.empty()) {
    note(run, file + ": " + layout.note);
    run.summary.warned(file + " read at the fixed positions");
  }
  if (opened) {
    const missing_records missing = missing_records_of(file, header, layout);
    if (!missing.message.empty()) {
      note(run, file + ": " + missing.message);
      run.summary.left_out(missing.summary);
      run.records_missing = true;
    }
  }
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
      inputs.append(inputs.empty() ? "" : "+").append(second_run_input(n));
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
