// The run sequence: ten first sort runs turn each competition's dBASE file
// into 80-column text lines, two second runs merge, sort and filter the
// lines of each gender, and the ranking stage follows. The engine's count
// and status of every run are printed and never looked at otherwise: a
// failed run does not stop the sequence.
#include <cstdio>
#include <cstring>

#include "app/evaluation.h"
#include "app/ranking.h"
#include "engine/run_sort.h"

namespace evaluation {

namespace {

constexpr size_t kInputSpecSize = 150;
constexpr size_t kOutputNameSize = 16;
constexpr size_t kControlSize = 250;

// The first runs' scratch text, used as a format with the competition
// number: "%2.2d" becomes its two digits in the competition label.
constexpr char kFirstRunStatements[] =
    "FILETYPE (FIX, 138) B(866,D) S(26,4,C,D, 88,4,C,D)"
    "OUTREC  (1,25,\" \",32,25,\"Wk.%2.2d  Jg.\" ,27,4,\"  \",89,4,\" Punkte\",CRLF)";
// The second runs' text; it holds no conversion.
constexpr char kSecondRunStatements[] =
    "FILETYPE (TXT) S(60,4,C,D, 1,15,C,D, 68,3,C,D)"
    "OMIT (68,3,C,EQ,\"  0\")";
static_assert(sizeof kFirstRunStatements <= kControlSize);
static_assert(sizeof kSecondRunStatements <= kControlSize);

constexpr int kLastCompetition = 22;

bool is_evaluated(int competition) {
  switch (competition) {
    case 3: case 4: case 7: case 8: case 9: case 10: case 17: case 18: case 21: case 22:
      return true;
    default:
      return false;
  }
}

void first_run(evaluation_run& run, int competition) {
  char input_spec[kInputSpecSize];
  char output_name[kOutputNameSize];
  char control[kControlSize];
  std::snprintf(input_spec, sizeof input_spec, "WKN%d.dbf", competition);
  std::snprintf(output_name, sizeof output_name, "S%d.t", competition);
  std::snprintf(control, sizeof control, kFirstRunStatements, competition);
  int16_t count = 0;
  int16_t status = 0;
  // The engine's own console lines go straight to the console.
  std::fflush(run.screen);
  engine::run_sort_with(run.dos, run.sort_options, input_spec, output_name, control, &count, &status, nullptr);
  std::fprintf(run.screen, "\n1.Sortlauf      Wettkampf = %d", competition);
  std::fprintf(run.screen, "     Anzahl Records = %d", count);
  std::fprintf(run.screen, "     Status Code    = %d", status);
}

void second_run(evaluation_run& run, const char* progress, const char* inputs,
                const char* output_name, const char* control) {
  std::fputs(progress, run.screen);
  int16_t count = 0;
  int16_t status = 0;
  std::fflush(run.screen);
  engine::run_sort_with(run.dos, run.sort_options, inputs, output_name, control, &count, &status, nullptr);
  std::fputs("\n2.Sortlauf ", run.screen);
  std::fprintf(run.screen, "       Anzahl Records =%d", count);
  std::fprintf(run.screen, "       Status Code    =%d", status);
}

}  // namespace

void run_sequence(evaluation_run& run) {
  for (int competition = 1; competition <= kLastCompetition; ++competition)
    if (is_evaluated(competition)) first_run(run, competition);

  char control[kControlSize];
  std::snprintf(control, sizeof control, kSecondRunStatements);
  char female_inputs[kInputSpecSize];
  char male_inputs[kInputSpecSize];
  std::snprintf(female_inputs, sizeof female_inputs, "%s", "S3.T+S7.T+S9.T+S17.T+S21.T");
  std::snprintf(male_inputs, sizeof male_inputs, "%s", "S4.T+S8.T+S10.T+S18.T+S22.T");
  second_run(run, "\nSortierung läuft... Weiblich\n", female_inputs, "sorted.w", control);
  second_run(run, "\nSortierung läuft... Männlich\n", male_inputs, "sorted.m", control);
  std::fflush(run.screen);
}

int evaluate(int argc, const char* const* argv, dos::Dos& services, std::FILE* out,
             std::FILE* err) {
  evaluation_run run(services, out, err);
  std::string error;
  if (!season_year_setting(run.season_year, error) || !sort_options_setting(run.sort_options, error)) {
    std::fprintf(err, "evaluate: %s\n", error.c_str());
    return 2;
  }
  std::fflush(out);
  services.run_command("share.exe");
  run.places_per_group = places_setting(argc, argv);
  run_sequence(run);
  ranking_stage(run);
  return run.report_incomplete ? 1 : 0;
}

}  // namespace evaluation
