#include "app/season.h"

namespace evaluation {

const gender_files& files_of(gender which) {
  for (const gender_files& files : kGenders)
    if (files.which == which) return files;
  return kGenders[0];
}

bool is_evaluated(int number) {
  for (const competition& c : kCompetitions)
    if (c.number == number) return true;
  return false;
}

gender gender_of(int number) {
  for (const competition& c : kCompetitions)
    if (c.number == number) return c.which;
  return male;
}

std::vector<int> competitions_of(gender which) {
  std::vector<int> numbers;
  for (const competition& c : kCompetitions)
    if (c.which == which) numbers.push_back(c.number);
  return numbers;
}

std::string competition_file(int number) { return "WKN" + std::to_string(number) + ".dbf"; }

std::string first_run_file(int number) { return "S" + std::to_string(number) + ".t"; }

std::string second_run_input(int number) { return "S" + std::to_string(number) + ".T"; }

}  // namespace evaluation
